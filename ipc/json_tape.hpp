// A strict, flat parse of one JSON text for the IPC readers. Boost.JSON's basic_parser does the
// syntax; our handler records in pre-order the values a reader's shape reaches, with the raw
// facts the acceptance rules need and a plain DOM would hide: repeated keys are kept, integers
// keep their sign and width, "-0" and integers beyond 64 bits count as floating point. Nesting
// is bounded everywhere, kept or not. Strings without escapes stay views into the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_shape.hpp"

namespace quavermix::ipc::json {

enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Float, String, Key, Array, Object };

struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;  // Bool
  bool pooled = false;   // String, Key: the text is in the tape's pool, not in the line
  // Uint: the value; Int: its two's complement; String, Key: where the text starts;
  // Array, Object: how many elements or members it has, kept or not.
  std::uint64_t bits = 0;
  // String, Key: the text's length; Array, Object: the index just past what is kept below it.
  std::uint64_t extent = 0;

  std::int64_t i64() const { return static_cast<std::int64_t>(bits); }
  std::uint64_t u64() const { return bits; }
  std::uint64_t count() const { return bits; }
};

class Tape {
 public:
  // Parses exactly one JSON value with only JSON white space around it, keeping what `keep`
  // reaches. Nesting of 128 levels or more is refused. The tape refers into `text`.
  bool parse(std::string_view text, const Shape& keep);

  const Node& node(std::size_t i) const { return nodes_[i]; }
  // The index just past the value at `i` and what is kept below it.
  std::size_t end(std::size_t i) const {
    const Node& n = nodes_[i];
    return n.kind == Kind::Array || n.kind == Kind::Object ? static_cast<std::size_t>(n.extent) : i + 1;
  }
  std::string_view str(std::size_t i) const {
    const Node& n = nodes_[i];
    return (n.pooled ? std::string_view(pool_) : text_).substr(n.bits, n.extent);
  }
  std::size_t size() const { return nodes_.size(); }
  // Bytes of unescaped string text kept apart from the line.
  std::size_t pooled_bytes() const { return pool_.size(); }
  // A tape is reused line after line; one huge line should not pin its memory for good.
  void release_if_large();

  static constexpr std::size_t kMaxDepth = 127;

 private:
  friend struct TapeHandler;
  std::vector<Node> nodes_;
  std::string pool_;  // strings with escapes, unescaped
  std::string_view text_;
};

}  // namespace quavermix::ipc::json
