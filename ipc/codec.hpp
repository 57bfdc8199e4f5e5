// One message is one line: compact JSON with keys in declaration order, then "\n".
// The readers take one already-trimmed line and accept or reject it whole.
#pragma once

#include <string>
#include <string_view>

#include "ipc/messages.hpp"
#include "common/result.hpp"

namespace quavermix::ipc {

std::string encode_line(const ServerMsg& msg);
std::string encode_line(const Command& cmd);

namespace json {
class Tape;
}

// Daemon side.
Result<Command> read_command(std::string_view line);
// UI side.
Result<ServerMsg> read_server_msg(std::string_view line);
// A BrowseResult on its own (the "result" object of a browse reply).
Result<BrowseResult> read_browse_result(std::string_view text);

// The same readers parsing into `tape`, which afterwards holds what the reader kept of the line:
// what one line costs is in sight.
Result<Command> read_command_with(std::string_view line, json::Tape& tape);
Result<ServerMsg> read_server_msg_with(std::string_view line, json::Tape& tape);

}  // namespace quavermix::ipc
