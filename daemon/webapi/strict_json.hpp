// Strict reading of service answers and of the login file into typed records. Built on the IPC
// tape, which keeps repeated keys, so a record can refuse a key given twice. A record is read
// from an object (unknown keys ignored) or from an array of its values in key order. Errors
// carry a reader's message ("missing field `url`", "invalid type: null, expected a string").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "ipc/json_tape.hpp"

namespace quavermix::daemon::webapi {

// Thrown by the readers below; read_strict turns it into an error value.
struct ModelMismatch {
  std::string message;
};

// One value on a parsed tape.
class JsonView {
 public:
  JsonView(const ipc::json::Tape& tape, std::size_t index) : tape_(&tape), i_(index) {}

  ipc::json::Kind kind() const { return tape_->node(i_).kind; }
  bool is_null() const { return kind() == ipc::json::Kind::Null; }
  bool is_object() const { return kind() == ipc::json::Kind::Object; }
  bool is_array() const { return kind() == ipc::json::Kind::Array; }
  std::string_view text() const { return tape_->str(i_); }
  const ipc::json::Node& node() const { return tape_->node(i_); }

  std::vector<JsonView> elements() const;
  // Members of an object as (key, value) in document order, repeats included.
  std::vector<std::pair<std::string_view, JsonView>> members() const;
  // The last member named `key` of an object, if any.
  std::optional<JsonView> member(std::string_view key) const;

 private:
  const ipc::json::Tape* tape_;
  std::size_t i_;
};

// The named values of one record. Each slot may have alternative names ("track" or "item"),
// given as "track|item".
template <std::size_t N>
class Fields {
 public:
  Fields(JsonView v, const std::array<std::string_view, N>& names);
  const std::optional<JsonView>& operator[](std::size_t k) const { return values_[k]; }

 private:
  std::array<std::optional<JsonView>, N> values_{};
};

// "a string", "null", "an object"... for messages.
const char* kind_name(JsonView v);

// Value readers. `optional` readers take an absent key as none; "or_null" ones also a null.
std::string read_string(JsonView v);
std::uint32_t read_u32(JsonView v);
std::uint64_t read_u64(JsonView v);
std::string string_or_empty(const std::optional<JsonView>& v);
std::optional<std::string> string_or_null(const std::optional<JsonView>& v);
std::optional<std::uint32_t> optional_u32(const std::optional<JsonView>& v);
std::optional<std::uint32_t> u32_or_null(const std::optional<JsonView>& v);
std::uint32_t u32_or_zero(const std::optional<JsonView>& v);
JsonView required(const std::optional<JsonView>& v, std::string_view name);

template <class F>
auto read_list(const std::optional<JsonView>& v, F&& read_one) {
  using T = decltype(read_one(std::declval<JsonView>()));
  std::vector<T> out;
  if (!v) return out;
  if (!v->is_array()) throw ModelMismatch{"invalid type: " + std::string(kind_name(*v)) + ", expected a sequence"};
  for (JsonView e : v->elements()) out.push_back(read_one(e));
  return out;
}

// Reads an object (absent means none); a null is a wrong type unless `null_ok`.
template <class F>
auto read_object(const std::optional<JsonView>& v, F&& read_one, bool null_ok = false)
    -> std::optional<decltype(read_one(std::declval<JsonView>()))> {
  if (!v || (null_ok && v->is_null())) return std::nullopt;
  return read_one(*v);
}

// Why a text could not be read: not JSON at all (`syntax`), or JSON that does not fit.
struct StrictError {
  bool syntax = false;
  std::string message;
};
class StrictDocument {
 public:
  // The syntax error's message when `text` is not JSON. The document refers into `text`.
  std::optional<std::string> parse(std::string_view text);
  JsonView root() const { return JsonView(tape_, 0); }

 private:
  ipc::json::Tape tape_;
};

// Parses `text` (one JSON value, white space around it only) and reads it with `read`.
template <class T, class F>
std::variant<T, StrictError> read_strict(std::string_view text, F&& read) {
  StrictDocument doc;
  if (auto bad = doc.parse(text)) return StrictError{true, std::move(*bad)};
  try {
    return read(doc.root());
  } catch (const ModelMismatch& e) {
    return StrictError{false, e.message};
  }
}

// --- template definitions ---

[[noreturn]] void throw_duplicate(std::string_view name);
[[noreturn]] void throw_not_record(JsonView v, std::size_t n);

template <std::size_t N>
Fields<N>::Fields(JsonView v, const std::array<std::string_view, N>& names) {
  if (v.is_object()) {
    for (auto& [key, value] : v.members()) {
      for (std::size_t k = 0; k < N; ++k) {
        std::string_view alts = names[k];
        bool match = false;
        for (std::size_t at = 0; at <= alts.size();) {
          std::size_t bar = alts.find('|', at);
          if (bar == std::string_view::npos) bar = alts.size();
          if (alts.substr(at, bar - at) == key) match = true;
          at = bar + 1;
        }
        if (!match) continue;
        if (values_[k]) throw_duplicate(key);
        values_[k] = value;
        break;
      }
    }
  } else if (v.is_array()) {
    auto elems = v.elements();
    if (elems.size() > N) throw_not_record(v, N);
    for (std::size_t k = 0; k < elems.size(); ++k) values_[k] = elems[k];
  } else {
    throw_not_record(v, N);
  }
}

}  // namespace quavermix::daemon::webapi
