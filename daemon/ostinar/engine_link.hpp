// What one engine run consists of behind its EngineHandle: the run's number, the sending ends
// of its command channel and stop cell, and the child pids its supervisor fills.
#pragma once

#include <cstdint>
#include <memory>

#include "daemon/ostinar/child_pids.hpp"
#include "daemon/ostinar/command_channel.hpp"
#include "daemon/ostinar/stop_cell.hpp"

namespace quavermix::daemon {

class EngineLink {
 public:
  std::uint64_t run = 0;
  CommandSender commands;
  StopSender stop;
  std::shared_ptr<ChildPids> child_pids = std::make_shared<ChildPids>();
};

}  // namespace quavermix::daemon
