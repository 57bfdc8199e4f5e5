// A strict, flat parse of one JSON text for the IPC readers. Boost.JSON's basic_parser does the
// syntax; our handler records every value in pre-order with the raw facts the acceptance rules
// need and a plain DOM would hide: repeated keys are kept, integers keep their sign and width,
// "-0" and integers beyond 64 bits count as floating point, nesting is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quavermix::ipc::json {

enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Float, String, Key, Array, Object };

struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t i64 = 0;   // Kind::Int (negative integers)
  std::uint64_t u64 = 0;  // Kind::Uint (non-negative integers)
  std::size_t str_off = 0, str_len = 0;  // String and Key: bytes in the pool
  std::size_t count = 0;  // Array: elements; Object: members
  std::size_t end = 0;    // index just past this value's subtree
};

class Tape {
 public:
  // Parses exactly one JSON value with only JSON white space around it.
  // Nesting of 128 levels or more is refused.
  bool parse(std::string_view text);

  const Node& node(std::size_t i) const { return nodes_[i]; }
  std::string_view str(std::size_t i) const {
    const Node& n = nodes_[i];
    return std::string_view(pool_).substr(n.str_off, n.str_len);
  }
  std::size_t size() const { return nodes_.size(); }
  // A tape is reused line after line; one huge line should not pin its memory for good.
  void release_if_large();

  static constexpr std::size_t kMaxDepth = 127;

 private:
  friend struct TapeHandler;
  std::vector<Node> nodes_;
  std::string pool_;
};

}  // namespace quavermix::ipc::json
