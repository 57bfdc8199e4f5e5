/*
 * Builds the daemon's five named loggers on first use, all sharing one thread-safe standard-error
 * sink, and registers them with spdlog so a level string can address each by name. setup, the
 * accessors and flush_all all go through the same static, so logging works at info even when setup
 * was never called.
 */
#include "daemon/base/log.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace quavermix::daemon::log {
namespace {

struct Loggers {
  std::shared_ptr<spdlog::logger> core, ostinar, widget, bgm, game;
};

spdlog::color_mode style_from_env() {
  const char* s = std::getenv("QUAVERMIX_LOG_STYLE");
  std::string v = s ? s : "auto";
  if (v == "always") return spdlog::color_mode::always;
  if (v == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

Loggers& loggers() {
  // A function-local static is initialised once even when the first calls come from several
  // threads at once.
  static Loggers l = [] {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(style_from_env());
    auto make = [&](const char* name) {
      auto lg = std::make_shared<spdlog::logger>(name, sink);
      lg->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %v");
      lg->set_level(spdlog::level::info);
      spdlog::register_logger(lg);
      return lg;
    };
    return Loggers{make("quavermixd"), make("quavermixd::ostinar"), make("quavermixd::widget"),
                   make("quavermixd::bgm"), make("quavermixd::game")};
  }();
  return l;
}

}  // namespace

void setup() {
  loggers();
  const char* levels = std::getenv("QUAVERMIX_LOG");
  // An unset or empty variable falls back to "info"; load_levels applies to registered loggers,
  // which is why loggers() runs first.
  spdlog::cfg::helpers::load_levels(levels && *levels ? levels : "info");
}

spdlog::logger& core() { return *loggers().core; }
spdlog::logger& ostinar() { return *loggers().ostinar; }
spdlog::logger& widget() { return *loggers().widget; }
spdlog::logger& bgm() { return *loggers().bgm; }
spdlog::logger& game() { return *loggers().game; }

void flush_all() {
  auto& l = loggers();
  for (auto* lg : {&l.core, &l.ostinar, &l.widget, &l.bgm, &l.game}) (*lg)->flush();
}

}  // namespace quavermix::daemon::log
