/*
 * Draws one frame from the App. It shows the start-up screen while there is no state, and the
 * connect screen until the state's phase is Ready. Otherwise it draws the tab bar, the current
 * tab's content, the mini player and the footer hints. Overlays come last so they sit on top: the
 * queue only on Now playing, then the menu and the toast on any screen.
 */
#include "ui/app/app_view.hpp"

#include "ui/app/chrome.hpp"
#include "ui/app/home/home_view.hpp"
#include "ui/app/library/library_view.hpp"
#include "ui/app/now_playing/now_playing_view.hpp"
#include "ui/app/screens.hpp"
#include "ui/app/search/search_view.hpp"
#include "ui/app/settings/settings_view.hpp"

namespace quavermix::ui {
namespace {

// Settings, and any value outside the listed tabs, falls through to the Settings hints.
std::span<const HintItem> tab_hints(Tab tab) {
  switch (tab) {
    case Tab::Home: return hints::kHome;
    case Tab::Library: return hints::kLibrary;
    case Tab::Search: return hints::kSearch;
    case Tab::NowPlaying: return hints::kNowPlaying;
    case Tab::Settings: break;
  }
  return hints::kSettings;
}

}  // namespace

void AppView::render(const App& app, Surface& surface) {
  Painter p{surface, fonts_, theme_, app.lang};
  surface.fill_rect(0, 0, static_cast<std::int32_t>(surface.width), static_cast<std::int32_t>(surface.height),
                    theme_.background);
  // Wall milliseconds feed the playback position estimates; since_start is monotonic time since
  // the App started, passed to the start-up and connect screens.
  const std::uint64_t now_ms = app.clock().wall_ms();
  const auto since_start =
      std::chrono::duration_cast<std::chrono::milliseconds>(app.clock().now() - app.started_at).count();
  if (!app.state) {
    draw_header(p, app.status);
    draw_startup_content(p, since_start);
    draw_footer(p, hints::kStartup);
  } else if (app.state->phase != ipc::Phase::Ready) {
    draw_header(p, app.status);
    draw_connect_content(p, *app.state, since_start);
    draw_footer(p, hints::kStartup);
  } else {
    draw_tab_bar(p, app.tab, app.status);
    switch (app.tab) {
      case Tab::Home: draw_home_content(p, app.home, app.tile_covers, app.clock().local_time()); break;
      case Tab::Library: draw_library_content(p, app.library); break;
      case Tab::Search: draw_search_content(p, app.search); break;
      case Tab::NowPlaying: draw_now_playing_content(p, app.now_playing, app.state, now_ms); break;
      case Tab::Settings: draw_settings_content(p, app.settings, app.state); break;
    }
    if (app.tab != Tab::NowPlaying) {
      // Passes the small cover only when one is loaded, and null otherwise.
      draw_mini_player(p, app.state, app.now_playing.cover_small ? &*app.now_playing.cover_small : nullptr, now_ms);
    }
    if (app.tab == Tab::Home || app.tab == Tab::Settings) {
      // Home and Settings rows scroll up under the header; the header is drawn again over them.
      surface.fill_rect(0, 0, 1280, kHeaderHeight, theme_.background);
      draw_tab_bar(p, app.tab, app.status);
    }
    draw_footer(p, tab_hints(app.tab));
    // Only over Now playing itself: the start-up and connect screens have no queue to close.
    if (app.tab == Tab::NowPlaying && app.now_playing.queue_open) draw_queue_overlay(p, app.now_playing, app.state);
  }
  if (app.menu.open) draw_menu_overlay(p, app.menu);
  if (app.toast) draw_toast(p, app.toast->text);
}

}  // namespace quavermix::ui
