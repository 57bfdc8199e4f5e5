// Running an outside tool to completion with a time limit: a tool that hangs (a Bluetooth
// tool waiting on a dead bus, a stuck start script) is killed at the limit and counts as
// failed. Blocking: call it on the blocking pool or on a thread that may wait.
#pragma once

#include <chrono>
#include <string>

#include "daemon/process/child.hpp"
#include "common/result.hpp"

namespace quavermix::daemon {

struct ToolOutput {
  ExitStatus status;
  std::string out;  // captured when the options asked for Stdio::pipe(), else empty
  std::string err;
};

// Errors: the start error, the wait error, or "timed out after {} ms" (the tool was killed).
Result<ToolOutput> run_tool(const SpawnOptions& options, std::chrono::milliseconds limit);

// The same for a tool already started, for callers that tell a start error apart.
Result<ToolOutput> finish_tool(Child& child, std::chrono::milliseconds limit);

}  // namespace quavermix::daemon
