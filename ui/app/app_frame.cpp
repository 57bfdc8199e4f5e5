/*
 * Wraps the App, its view, the real clock, the socket connector and the cover loader into one
 * FrameApp for the frame loop. make_app_frame builds the font set from start-up first. If that
 * fails, it writes the reason to `warnings` and returns the placeholder app. Otherwise each
 * frame's keys go to App::update and each frame's drawing goes to AppView::render.
 */
#include "ui/app/app_frame.hpp"

#include "ui/app/app.hpp"
#include "ui/app/app_view.hpp"
#include "ui/app/search/search_history.hpp"
#include "ui/platform/placeholder_app.hpp"
#include "ui/text/font_set.hpp"

namespace quavermix::ui {
namespace {

class AppFrame final : public FrameApp {
 public:
  AppFrame(FontSet fonts, const AppStartup& startup, const AppFramePaths& paths, std::ostream& warnings)
      : connector_(paths.daemon_socket),
        covers_(startup.format, warnings),
        fonts_(std::move(fonts)),
        app_({clock_, connector_, covers_}, {paths.status, startup.search_history},
             startup.english ? Lang::En : Lang::Vi, load_search_history(startup.search_history)),
        view_(fonts_, Theme::packed(startup.format)) {}

  void update(std::uint32_t held, std::uint32_t prev_held, time_point) override { app_.update(held, prev_held); }
  void render(Surface& surface) override { view_.render(app_, surface); }
  bool quit_requested() const override { return app_.quit; }

 private:
  // Members are built in declaration order, so the clock, connector, cover loader and fonts exist
  // before app_ and view_ are given them; view_ keeps a reference to fonts_.
  SystemClock clock_;
  SocketConnector connector_;
  ThreadCoverLoader covers_;
  FontSet fonts_;
  App app_;
  AppView view_;
};

}  // namespace

std::unique_ptr<FrameApp> make_app_frame(AppStartup startup, const AppFramePaths& paths, std::ostream& warnings) {
  auto fonts = FontSet::make(std::move(startup.fonts));
  if (!fonts) {
    warnings << "fonts: " << fonts.error() << '\n' << std::flush;
    return make_placeholder_app(std::move(startup));
  }
  return std::make_unique<AppFrame>(std::move(fonts).value(), startup, paths, warnings);
}

}  // namespace quavermix::ui
