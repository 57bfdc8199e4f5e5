// Cuts a byte stream into lines. Reads go through 8192-byte chunks; a longer line is gathered
// across as many reads as it takes, and once it has been handed out the buffer goes back to its
// normal size, so an idle connection does not pin the memory of its longest line.
// clean_line then applies the reader's rules to one line.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quavermix::ipc {

class LineBuffer {
 public:
  static constexpr std::size_t kReadSize = 8192;
  // Capacity kept however lines fall across reads; more is given back when it is no longer needed.
  static constexpr std::size_t kNormalCapacity = 2 * kReadSize;

  // Room for the next read of up to kReadSize bytes; then commit what was read.
  std::span<char> prepare();
  void commit(std::size_t n);

  // The next complete line, "\n" included, when one is buffered. The view stays valid until
  // the next call on this buffer.
  std::optional<std::string_view> next_line();
  // At end of stream: the bytes after the last "\n", when there are any.
  std::optional<std::string_view> take_rest();

  // Bytes held, for checking that memory is given back.
  std::size_t capacity() const { return buf_.capacity(); }

 private:
  std::string buf_;
  std::size_t start_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no "\n"
  std::size_t filled_ = 0;   // bytes of buf_ in use
};

// The line's text for decoding, or nullopt when the line is not valid UTF-8 (which ends the
// connection). Removes a final "\n", then one "\r" before it, then trailing Unicode white space.
std::optional<std::string_view> clean_line(std::string_view raw);

}  // namespace quavermix::ipc
