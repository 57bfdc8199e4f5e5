// The fake engine's script: one step per line, run in order. See README.md beside this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quavermix::testing {

struct Step {
  enum class Kind {
    Send,     // a text frame with `text`
    Binary,   // a binary frame with `text`
    Ping,     // a ping frame
    Expect,   // wait for a received command frame named `name` ("*": any frame)
    Sleep,    // wait `ms`
    Accept,   // wait until a connection is open
    Close,    // close frame, then wait until the connection has ended
    CloseKeep,  // close frame, but TCP stays open until the client ends it; then wait for that
    Drop,     // close the TCP connection without a close frame
    On,       // from now on answer every command `name` with `text`
    Off,      // forget the answers to `name`
    Refuse,   // stop listening: connection attempts fail
    Listen,   // listen again on the same port
    Exit,     // end the program with status `ms`
  };
  Kind kind = Kind::Send;
  std::string name;
  std::string text;
  std::uint32_t ms = 0;
};

struct ParsedStep {
  std::optional<Step> step;  // none for blank and comment lines
  std::string error;         // set when the line is not a step
};

ParsedStep parse_step(std::string_view line);

}  // namespace quavermix::testing
