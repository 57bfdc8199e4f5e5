// The UI has no logger: it writes plain lines to standard output or standard error, and which
// stream a line goes to is part of its contract. Tests hand in string streams.
#pragma once

#include <ostream>
#include <string_view>

namespace quavermix::ui {

struct Console {
  std::ostream* out;
  std::ostream* err;

  // Each line is flushed at once: a reader of a pipe must see it while the program runs.
  void line(std::string_view text) const { *out << text << '\n' << std::flush; }
  void warn(std::string_view text) const { *err << text << '\n' << std::flush; }
};

}  // namespace quavermix::ui
