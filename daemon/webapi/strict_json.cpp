/*
 * Implements the strict readers on the IPC JSON tape. JsonView addresses one value by its index on
 * a parsed tape and walks containers by jumping over whole children. The value readers check a
 * view's kind and range and throw ModelMismatch with a reader-style message, which read_strict in
 * the header catches and turns into a StrictError. StrictDocument parses text into the tape and,
 * on failure, asks Boost.JSON for the wording.
 */
#include "daemon/webapi/strict_json.hpp"

#include <boost/json/parse.hpp>

#include <limits>

namespace quavermix::daemon::webapi {

using ipc::json::Kind;

std::vector<JsonView> JsonView::elements() const {
  std::vector<JsonView> out;
  // tape_->end(j) is the index just past value j, so stepping by it skips each child together with
  // everything nested in it, and the loop stops at the container's own end.
  for (std::size_t j = i_ + 1; j < tape_->end(i_); j = tape_->end(j)) out.emplace_back(*tape_, j);
  return out;
}

std::vector<std::pair<std::string_view, JsonView>> JsonView::members() const {
  std::vector<std::pair<std::string_view, JsonView>> out;
  // Each member is a key node at j with its value at j + 1, so the next key lies past the end of
  // that value.
  for (std::size_t j = i_ + 1; j < tape_->end(i_); j = tape_->end(j + 1))
    out.emplace_back(tape_->str(j), JsonView(*tape_, j + 1));
  return out;
}

std::optional<JsonView> JsonView::member(std::string_view key) const {
  std::optional<JsonView> found;
  if (!is_object()) return found;
  // There is no break, so a later repeat overwrites found and the last one wins.
  for (auto& [k, v] : members())
    if (k == key) found = v;
  return found;
}

const char* kind_name(JsonView v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    // read_unsigned accepts only Uint, so a total of -1 is reported as "invalid type: a negative
    // integer, expected u32".
    case Kind::Int: return "a negative integer";
    case Kind::Uint: return "an integer";
    case Kind::Float: return "a floating point number";
    case Kind::String:
    case Kind::Key: return "a string";
    case Kind::Array: return "a sequence";
    case Kind::Object: return "a map";
  }
  return "a value";
}

void throw_duplicate(std::string_view name) { throw ModelMismatch{"duplicate field `" + std::string(name) + "`"}; }

void throw_not_record(JsonView v, std::size_t n) {
  if (v.is_array())
    throw ModelMismatch{"invalid length " + std::to_string(v.node().count()) + ", expected a record of " +
                        std::to_string(n) + " elements"};
  throw ModelMismatch{std::string("invalid type: ") + kind_name(v) + ", expected a record"};
}

namespace {

[[noreturn]] void wrong_type(JsonView v, const char* expected) {
  throw ModelMismatch{std::string("invalid type: ") + kind_name(v) + ", expected " + expected};
}

std::uint64_t read_unsigned(JsonView v, std::uint64_t max, const char* expected) {
  if (v.kind() != Kind::Uint) wrong_type(v, expected);
  std::uint64_t u = v.node().u64();
  // 4294967296 is a Uint but above the u32 maximum of 4294967295, so it fails here rather than at
  // the kind check.
  if (u > max) throw ModelMismatch{"invalid value: integer `" + std::to_string(u) + "`, expected " + expected};
  return u;
}

}  // namespace

std::string read_string(JsonView v) {
  if (v.kind() != Kind::String) wrong_type(v, "a string");
  return std::string(v.text());
}

std::uint32_t read_u32(JsonView v) {
  return static_cast<std::uint32_t>(read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t read_u64(JsonView v) { return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64"); }

std::string string_or_empty(const std::optional<JsonView>& v) { return v ? read_string(*v) : std::string(); }

std::optional<std::string> string_or_null(const std::optional<JsonView>& v) {
  if (!v || v->is_null()) return std::nullopt;
  return read_string(*v);
}

std::optional<std::uint32_t> optional_u32(const std::optional<JsonView>& v) {
  if (!v) return std::nullopt;
  return read_u32(*v);
}

std::optional<std::uint32_t> u32_or_null(const std::optional<JsonView>& v) {
  if (!v || v->is_null()) return std::nullopt;
  return read_u32(*v);
}

std::uint32_t u32_or_zero(const std::optional<JsonView>& v) { return v ? read_u32(*v) : 0; }

JsonView required(const std::optional<JsonView>& v, std::string_view name) {
  if (!v) throw ModelMismatch{"missing field `" + std::string(name) + "`"};
  return *v;
}

std::optional<std::string> StrictDocument::parse(std::string_view text) {
  if (tape_.parse(text, ipc::json::anything())) return std::nullopt;
  // The tape says only no; Boost.JSON words the reason.
  boost::json::error_code ec;
  boost::json::parse(boost::json::string_view(text.data(), text.size()), ec);
  if (ec) return ec.message();
  // Reached when Boost.JSON accepts text that the tape refused.
  return std::string("nesting too deep or text after the value");
}

}  // namespace quavermix::daemon::webapi
