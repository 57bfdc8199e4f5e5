#include "ipc/json_tape.hpp"

#include <boost/json/basic_parser_impl.hpp>

namespace quavermix::ipc::json {

using boost::json::error_code;
using boost::json::string_view;

struct TapeHandler {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  Tape* tape = nullptr;
  std::vector<std::size_t> open;  // indices of the containers not yet closed
  bool in_string = false;
  std::size_t string_start = 0;
  bool number_started = false;
  bool number_negative = false;

  Node& push(Kind k) {
    auto& n = tape->nodes_.emplace_back();
    n.kind = k;
    n.end = tape->nodes_.size();
    return n;
  }
  bool begin(Kind k, error_code& ec) {
    if (open.size() >= Tape::kMaxDepth) {
      ec = boost::json::error::too_deep;
      return false;
    }
    open.push_back(tape->nodes_.size());
    push(k);
    return true;
  }
  bool finish(std::size_t n) {
    Node& node = tape->nodes_[open.back()];
    open.pop_back();
    node.count = n;
    node.end = tape->nodes_.size();
    return true;
  }
  void part(string_view s) {
    if (!in_string) {
      in_string = true;
      string_start = tape->pool_.size();
    }
    tape->pool_.append(s.data(), s.size());
  }
  bool text(Kind k, string_view s) {
    part(s);
    in_string = false;
    Node& n = push(k);
    n.str_off = string_start;
    n.str_len = tape->pool_.size() - string_start;
    return true;
  }
  // "-0" is minus zero, which counts as floating point.
  bool negative_zero(string_view s) const {
    bool negative = number_started ? number_negative : (!s.empty() && s[0] == '-');
    return negative;
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code& ec) { return begin(Kind::Array, ec); }
  bool on_array_end(std::size_t n, error_code&) { return finish(n); }
  bool on_object_begin(error_code& ec) { return begin(Kind::Object, ec); }
  bool on_object_end(std::size_t n, error_code&) { return finish(n); }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    part(s);
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code&) { return text(Kind::String, s); }
  bool on_key_part(string_view s, std::size_t, error_code&) {
    part(s);
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code&) { return text(Kind::Key, s); }
  bool on_number_part(string_view s, error_code&) {
    if (!number_started && !s.empty()) {
      number_started = true;
      number_negative = s[0] == '-';
    }
    return true;
  }
  bool on_int64(std::int64_t v, string_view s, error_code&) {
    if (v == 0 && negative_zero(s)) {
      push(Kind::Float);
    } else if (v < 0) {
      push(Kind::Int).i64 = v;
    } else {
      push(Kind::Uint).u64 = static_cast<std::uint64_t>(v);
    }
    number_started = false;
    return true;
  }
  bool on_uint64(std::uint64_t v, string_view, error_code&) {
    push(Kind::Uint).u64 = v;
    number_started = false;
    return true;
  }
  bool on_double(double, string_view, error_code&) {
    push(Kind::Float);
    number_started = false;
    return true;
  }
  bool on_bool(bool b, error_code&) {
    push(Kind::Bool).boolean = b;
    return true;
  }
  bool on_null(error_code&) {
    push(Kind::Null);
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return false; }
  bool on_comment(string_view, error_code&) { return false; }
};

void Tape::release_if_large() {
  constexpr std::size_t kKeep = 256 * 1024;
  if (pool_.capacity() > kKeep) std::string().swap(pool_);
  if (nodes_.capacity() * sizeof(Node) > kKeep) std::vector<Node>().swap(nodes_);
}

bool Tape::parse(std::string_view text) {
  nodes_.clear();
  pool_.clear();
  boost::json::parse_options opt;
  opt.max_depth = kMaxDepth + 1;  // our handler enforces the real bound
  boost::json::basic_parser<TapeHandler> parser(opt);
  parser.handler().tape = this;
  error_code ec;
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec || !parser.done()) return false;
  for (std::size_t i = used; i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return !nodes_.empty();
}

}  // namespace quavermix::ipc::json
