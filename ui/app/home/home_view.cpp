#include "ui/app/home/home_view.hpp"

namespace quavermix::ui {

void draw_home_content(Painter& p, const HomeScreen& home) {
  if (home.feed) return;
  p.fonts.draw_text_centred(p.surface, p.text(home.loading ? TextId::Loading : TextId::NothingHere), 640, 256, 17,
                            kRegular, p.theme.text_secondary);
}

}  // namespace quavermix::ui
