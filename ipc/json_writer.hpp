// Compact JSON text with exactly the escapes the IPC lines use: \" \\ \b \f \n \r \t and
// \u00xx for other control bytes; everything else (solidus, DEL, UTF-8) copied as is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quavermix::ipc {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // Key of the next member: a plain name of the protocol, written without escaping.
  void key(std::string_view k) {
    separate();
    out_.push_back('"');
    out_.append(k);
    out_.append("\":", 2);
    after_key_ = true;
  }

  void string(std::string_view s) {
    separate();
    write_string(s);
  }
  void null() { raw("null"); }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void number(std::uint64_t v);
  void number(std::int64_t v);
  void number(std::uint32_t v) { number(std::uint64_t{v}); }
  void number(std::uint8_t v) { number(std::uint64_t{v}); }
  void number(std::int32_t v) { number(std::int64_t{v}); }

  void optional_string(const std::optional<std::string>& s) {
    if (s) string(*s); else null();
  }
  void optional_number(const std::optional<std::uint32_t>& v) {
    if (v) number(*v); else null();
  }

  // Appends `s` as a quoted JSON string to `out`.
  static void append_string(std::string& out, std::string_view s);

 private:
  void open(char c) {
    separate();
    out_.push_back(c);
    first_ = true;
  }
  void close(char c) {
    out_.push_back(c);
    first_ = false;
  }
  void raw(std::string_view text) {
    separate();
    out_.append(text);
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_) out_.push_back(',');
    first_ = false;
  }
  void write_string(std::string_view s) { append_string(out_, s); }

  std::string& out_;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace quavermix::ipc
