// The start-up and connect contents, shown before the player is ready, in their simplest form:
// the state each screen is in.
#include "ui/app/screens.hpp"

namespace quavermix::ui {

void draw_startup_content(Painter& p) {
  p.fonts.draw_text_centred(p.surface, p.text(TextId::StartingPlayer), 640, 300, 28, kBold, p.theme.text);
  p.fonts.draw_text_centred(p.surface, p.text(TextId::StartingHint), 640, 350, 15, kRegular, p.theme.text_secondary);
}

void draw_connect_content(Painter& p, const std::optional<ipc::State>& state) {
  p.fonts.draw_text(p.surface, p.text(TextId::ConnectTitle), 80, 130, 36, kBold, p.theme.text);
  const auto status = state && state->phase == ipc::Phase::Connecting ? TextId::ConnectingSpotify
                                                                       : TextId::WaitingForPhone;
  p.fonts.draw_text(p.surface, p.text(status), 80, 190, 16, kSemiBold, p.theme.text);
}

}  // namespace quavermix::ui
