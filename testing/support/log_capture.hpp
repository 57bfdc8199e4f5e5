// Collects what one logger writes during a test.
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace quavermix::daemon {

class LogCapture {
 public:
  explicit LogCapture(spdlog::logger& logger) : logger_(logger) {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink_->set_pattern("%l %v");
    logger_.sinks().push_back(sink_);
  }
  // Also opens the logger down to `level` while the capture lasts, so that lines below its own
  // level (a secret in a debug line) show too.
  LogCapture(spdlog::logger& logger, spdlog::level::level_enum level) : LogCapture(logger) {
    restore_level_ = logger_.level();
    logger_.set_level(level);
  }
  ~LogCapture() {
    if (restore_level_) logger_.set_level(*restore_level_);
    auto& sinks = logger_.sinks();
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
      if (*it == sink_) {
        sinks.erase(it);
        break;
      }
    }
  }
  // Lines as "level message".
  std::string text() {
    sink_->flush();
    std::lock_guard lock(mu_);
    return out_.str();
  }
  bool has(const std::string& line) { return text().find(line + "\n") != std::string::npos; }

 private:
  spdlog::logger& logger_;
  std::mutex mu_;
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  std::optional<spdlog::level::level_enum> restore_level_;
};

}  // namespace quavermix::daemon
