/*
 * Drives Boost.JSON's basic_parser with TapeHandler, which turns parser events into flat Node
 * records. A stack of Frames, one per open container, holds each container's node index, its Shape
 * and its count of children begun. next_value consults that stack once per value to decide whether
 * the value gets a node. Strings and keys point either into the parsed line or into the pool.
 * Containers receive their counts and extents when they close. parse resets the tape, runs the
 * parser over the whole text, then checks what follows the value.
 */
#include "ipc/json_tape.hpp"

#include <array>
#include <functional>

#include <boost/json/basic_parser_impl.hpp>

namespace quavermix::ipc::json {

using boost::json::error_code;
using boost::json::string_view;

struct TapeHandler {
  // basic_parser expects the handler to declare these limits; setting them to the maximum leaves
  // sizes unbounded, so only nesting depth is checked.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  static constexpr std::size_t kNotKept = std::size_t(-1);

  // One container not yet closed.
  struct Frame {
    std::size_t node;     // its node, or kNotKept
    const Shape* shape;   // what is kept below it; null when nothing is
    std::uint64_t begun;  // elements or members begun so far
    const Shape* value;   // object: the shape of the current member's value; null when not kept
    bool object;
  };

  Tape* tape = nullptr;
  const Shape* root = nullptr;
  std::array<Frame, Tape::kMaxDepth> open;  // written before it is read
  std::size_t depth = 0;
  bool in_string = false;  // parts of a string or key came before
  bool keep_string = false;
  std::size_t string_start = 0;
  bool number_started = false;
  bool number_negative = false;

  // The shape of the value that starts now; null when it is not kept.
  const Shape* next_value() {
    if (depth == 0) return root;
    Frame& f = open[depth - 1];
    if (!f.shape) return nullptr;
    if (f.object) return f.value;
    // An array child's shape comes from its position, and this call advances that position.
    return f.shape->element(f.begun++);
  }
  Node& push(Kind k) {
    auto& n = tape->nodes_.emplace_back();
    n.kind = k;
    return n;
  }
  bool in_line(string_view s) const {
    // std::less_equal gives a total order over pointers, which a plain <= between pointers into
    // unrelated buffers does not.
    std::less_equal<const char*> le;
    const std::string_view text = tape->text_;
    return le(text.data(), s.data()) && le(s.data() + s.size(), text.data() + text.size());
  }
  // Points `n` at its text: the line itself when the text came whole from it, else the pool.
  void set_text(Node& n, string_view last) {
    // A string that arrived in one piece and lies inside the line had no escapes, so only its
    // offset and length in the line are stored.
    if (!in_string && in_line(last)) {
      n.bits = static_cast<std::uint64_t>(last.data() - tape->text_.data());
      n.extent = last.size();
      return;
    }
    // When earlier parts were already pooled, string_start marks where they began, and this last
    // part is appended after them.
    if (!in_string) string_start = tape->pool_.size();
    tape->pool_.append(last.data(), last.size());
    n.pooled = true;
    n.bits = string_start;
    n.extent = tape->pool_.size() - string_start;
  }

  bool begin(Kind k, error_code& ec) {
    // depth counts open containers, so 127 nested arrays parse and the 128th opening bracket fails
    // with too_deep.
    if (depth >= Tape::kMaxDepth) {
      ec = boost::json::error::too_deep;
      return false;
    }
    const Shape* shape = next_value();
    Frame& f = open[depth++];
    f = Frame{kNotKept, nullptr, 0, nullptr, k == Kind::Object};
    if (shape) {
      f.node = tape->nodes_.size();
      push(k);
      // A leaf-shaped container still gets a node with its counts, but its Frame keeps a null
      // shape, so nothing beneath it is recorded.
      if (!shape->is_leaf()) f.shape = shape;
    }
    return true;
  }
  bool finish(std::size_t n) {
    const Frame& f = open[--depth];
    if (f.node != kNotKept) {
      Node& node = tape->nodes_[f.node];
      // n comes from the parser and counts every member or element, kept or not. extent is the
      // index just past the last kept descendant.
      node.bits = n;
      node.extent = tape->nodes_.size();
    }
    return true;
  }
  void leaf(Kind k) {
    if (next_value()) push(k);
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code& ec) { return begin(Kind::Array, ec); }
  bool on_array_end(std::size_t n, error_code&) { return finish(n); }
  bool on_object_begin(error_code& ec) { return begin(Kind::Object, ec); }
  bool on_object_end(std::size_t n, error_code&) { return finish(n); }

  bool on_string_part(string_view s, std::size_t, error_code&) {
    if (!in_string) {
      // The keep decision is made at the first part and remembered, because asking next_value
      // again would advance an array's position a second time.
      keep_string = next_value() != nullptr;
      string_start = tape->pool_.size();
      in_string = true;
    }
    if (keep_string) tape->pool_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code&) {
    bool keep = in_string ? keep_string : next_value() != nullptr;
    if (keep) set_text(push(Kind::String), s);
    in_string = false;
    return true;
  }
  // Keys are gathered only in objects that keep something, and kept only when their shape says.
  bool on_key_part(string_view s, std::size_t, error_code&) {
    if (!in_string) {
      string_start = tape->pool_.size();
      in_string = true;
    }
    if (open[depth - 1].shape) tape->pool_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code&) {
    Frame& f = open[depth - 1];
    const std::uint64_t index = f.begun++;
    // Reset first, so a value under an unkept key is not recorded with the previous member's
    // shape.
    f.value = nullptr;
    if (f.shape) {
      Node key;
      key.kind = Kind::Key;
      set_text(key, s);
      const std::string_view name =
          (key.pooled ? std::string_view(tape->pool_) : tape->text_).substr(key.bits, key.extent);
      f.value = f.shape->member(name, index);
      if (f.value) {
        tape->nodes_.push_back(key);
      } else if (key.pooled) {
        // An unkept key's text is cut back out of the pool. A key viewed in the line leaves
        // nothing to undo.
        tape->pool_.resize(key.bits);
      }
    }
    in_string = false;
    return true;
  }

  bool on_number_part(string_view s, error_code&) {
    // Only the sign of a number that arrives in parts is remembered; it is what tells minus zero
    // apart.
    if (!number_started && !s.empty()) {
      number_started = true;
      number_negative = s[0] == '-';
    }
    return true;
  }
  // "-0" is minus zero, which counts as floating point.
  bool negative_zero(string_view s) const { return number_started ? number_negative : (!s.empty() && s[0] == '-'); }
  bool on_int64(std::int64_t v, string_view s, error_code&) {
    if (next_value()) {
      // Examples: 5 becomes Uint 5, -5 becomes Int with bits holding its two's complement, and -0
      // becomes Float. Non-negative int64 values are thus always stored as Uint.
      if (v == 0 && negative_zero(s)) {
        push(Kind::Float);
      } else if (v < 0) {
        push(Kind::Int).bits = static_cast<std::uint64_t>(v);
      } else {
        push(Kind::Uint).bits = static_cast<std::uint64_t>(v);
      }
    }
    number_started = false;
    return true;
  }
  bool on_uint64(std::uint64_t v, string_view, error_code&) {
    if (next_value()) push(Kind::Uint).bits = v;
    number_started = false;
    return true;
  }
  // Floats record only their kind; the value is not stored and bits stays 0.
  bool on_double(double, string_view, error_code&) {
    leaf(Kind::Float);
    number_started = false;
    return true;
  }
  bool on_bool(bool b, error_code&) {
    if (next_value()) push(Kind::Bool).boolean = b;
    return true;
  }
  bool on_null(error_code&) {
    leaf(Kind::Null);
    return true;
  }
  // Returning false ends the parse with an error, so any comment causes the text to be refused.
  bool on_comment_part(string_view, error_code&) { return false; }
  bool on_comment(string_view, error_code&) { return false; }
};

void Tape::release_if_large() {
  constexpr std::size_t kKeep = 256 * 1024;
  // Swapping with an empty container frees the storage. A pool that grew to 1 MiB is released,
  // while one of 200 KiB is kept for the next line.
  if (pool_.capacity() > kKeep) std::string().swap(pool_);
  if (nodes_.capacity() * sizeof(Node) > kKeep) std::vector<Node>().swap(nodes_);
}

bool Tape::parse(std::string_view text, const Shape& keep) {
  nodes_.clear();
  pool_.clear();
  text_ = text;
  boost::json::parse_options opt;
  opt.max_depth = kMaxDepth + 1;  // our handler enforces the real bound
  boost::json::basic_parser<TapeHandler> parser(opt);
  parser.handler().tape = this;
  parser.handler().root = &keep;
  error_code ec;
  // more=false tells the parser the text is complete; used is how many characters it consumed.
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec || !parser.done()) return false;
  // Any character after the value other than space, tab, newline or carriage return rejects the
  // text.
  for (std::size_t i = used; i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  // The root's shape is never null, so every complete value pushes at least one node.
  return !nodes_.empty();
}

}  // namespace quavermix::ipc::json
