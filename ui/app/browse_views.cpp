// The start-up, connect, Home and Library contents in their simplest form: the state each
// screen is in, without the feed tiles, the category chips or the detail header.
#include "ui/app/app.hpp"
#include "ui/app/list_view.hpp"
#include "ui/app/screens.hpp"

namespace quavermix::ui {

void draw_startup_content(Painter& p, const App&) {
  p.fonts.draw_text_centred(p.surface, p.text(TextId::StartingPlayer), 640, 300, 28, kBold, p.theme.text);
  p.fonts.draw_text_centred(p.surface, p.text(TextId::StartingHint), 640, 350, 15, kRegular, p.theme.text_secondary);
}

void draw_connect_content(Painter& p, const App& app) {
  p.fonts.draw_text(p.surface, p.text(TextId::ConnectTitle), 80, 130, 36, kBold, p.theme.text);
  const auto status = app.state && app.state->phase == ipc::Phase::Connecting ? TextId::ConnectingSpotify
                                                                               : TextId::WaitingForPhone;
  p.fonts.draw_text(p.surface, p.text(status), 80, 190, 16, kSemiBold, p.theme.text);
}

void draw_home_content(Painter& p, App& app) {
  if (app.feed) return;
  p.fonts.draw_text_centred(p.surface, p.text(app.home_loading ? TextId::Loading : TextId::NothingHere), 640, 256, 17,
                            kRegular, p.theme.text_secondary);
}

void draw_library_content(Painter& p, App& app) {
  ItemList& list = app.detail ? app.detail->list : app.library_list;
  select_window(list, 7);
  draw_list_view(p, 120, list, TextId::NothingHere);
}

}  // namespace quavermix::ui
