#include "ui/app/app_frame.hpp"

#include "ui/app/app.hpp"
#include "ui/app/app_view.hpp"
#include "ui/app/placeholder_app.hpp"
#include "ui/app/search_history.hpp"
#include "ui/text/font.hpp"
#include "ui/text/font_set.hpp"

namespace quavermix::ui {
namespace {

class AppFrame final : public FrameApp {
 public:
  AppFrame(FontSet fonts, const AppStartup& startup, const AppFramePaths& paths)
      : connector_(paths.daemon_socket),
        fonts_(std::move(fonts)),
        app_({clock_, connector_, covers_}, {paths.status, startup.search_history},
             startup.english ? Lang::En : Lang::Vi, load_search_history(startup.search_history)),
        view_(fonts_, Theme::packed(startup.format)) {}

  void update(std::uint32_t held, std::uint32_t prev_held, time_point) override { app_.update(held, prev_held); }
  void render(Surface& surface) override { view_.render(app_, surface); }
  bool quit_requested() const override { return app_.quit; }

 private:
  SystemClock clock_;
  SocketConnector connector_;
  NoCoverLoader covers_;
  FontSet fonts_;
  App app_;
  AppView view_;
};

// The text engine parses its own faces from the files start-up has just read.
Result<FontSet> font_set_of(const LoadedFonts& loaded) {
  if (loaded.main.size() != 3) return Error{"three main fonts expected"};
  std::array<std::optional<Font>, 3> main;
  for (std::size_t i = 0; i < 3; ++i) {
    auto f = load_font_file(loaded.main[i].path());
    if (!f) return Error{f.error()};
    main[i].emplace(std::move(f).value());
  }
  std::vector<Font> fallbacks;
  for (const auto& face : loaded.fallback) {
    if (auto f = load_font_file(face.path())) fallbacks.push_back(std::move(f).value());
  }
  return FontSet({std::move(*main[0]), std::move(*main[1]), std::move(*main[2])}, std::move(fallbacks));
}

}  // namespace

std::unique_ptr<FrameApp> make_app_frame(AppStartup startup, const AppFramePaths& paths, std::ostream& warnings) {
  auto fonts = font_set_of(startup.fonts);
  if (!fonts) {
    warnings << "fonts: " << fonts.error() << '\n' << std::flush;
    return make_placeholder_app(std::move(startup));
  }
  return std::make_unique<AppFrame>(std::move(fonts).value(), startup, paths);
}

}  // namespace quavermix::ui
