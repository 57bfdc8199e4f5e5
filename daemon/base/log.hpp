// The daemon's one logger set: a named spdlog logger per target, all writing to standard error.
// Levels come from QUAVERMIX_LOG (spdlog's "info,quavermixd::widget=debug" form, default
// "info"), colour from QUAVERMIX_LOG_STYLE ("auto", "always", "never").
#pragma once

#include <spdlog/logger.h>

namespace quavermix::daemon::log {

// Reads the two environment variables. Safe to skip (tests): loggers then log at info.
void setup();

spdlog::logger& core();     // "quavermixd"
spdlog::logger& ostinar();  // "quavermixd::ostinar"
spdlog::logger& widget();   // "quavermixd::widget"
spdlog::logger& bgm();      // "quavermixd::bgm"
spdlog::logger& game();     // "quavermixd::game"

void flush_all();

}  // namespace quavermix::daemon::log
