/*
 * Keeps one growing byte buffer with three offsets. prepare hands out room after filled_, commit
 * advances filled_, next_line searches from start_ plus scanned_ for a newline and moves start_
 * past it, and take_rest hands out whatever is left. prepare shrinks or compacts the buffer before
 * growing it, which is why views from earlier calls go stale. clean_line works on any single line
 * and does not touch the buffer.
 */
#include "ipc/line_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "ipc/utf8.hpp"

namespace quavermix::ipc {

std::span<char> LineBuffer::prepare() {
  const std::size_t pending = filled_ - start_;
  // For example, after a long line the capacity may be 100000 with 10 bytes pending: 100000 >
  // max(16384, 2 * 8202 = 16404), so an 8202-byte buffer replaces it.
  if (buf_.capacity() > std::max(kNormalCapacity, 2 * (pending + kReadSize))) {
    // A long line has been handed out: keep only what is still pending, in a buffer of the size
    // the next read needs.
    std::string fresh(pending + kReadSize, '\0');
    std::memcpy(fresh.data(), buf_.data() + start_, pending);
    buf_.swap(fresh);
    filled_ = pending;
    start_ = 0;
  }
  // Drop what was handed out before growing.
  if (start_ > 0 && (start_ == filled_ || start_ >= buf_.size() / 2)) {
    std::memmove(buf_.data(), buf_.data() + start_, filled_ - start_);
    filled_ -= start_;
    start_ = 0;
  }
  if (buf_.size() < filled_ + kReadSize) buf_.resize(filled_ + kReadSize);
  return {buf_.data() + filled_, kReadSize};
}

void LineBuffer::commit(std::size_t n) { filled_ += n; }

std::optional<std::string_view> LineBuffer::next_line() {
  const char* base = buf_.data() + start_;
  std::size_t avail = filled_ - start_;
  // scanned_ lets a long line gathered over many reads be searched once, rather than once per
  // read.
  const void* nl = scanned_ < avail ? std::memchr(base + scanned_, '\n', avail - scanned_) : nullptr;
  if (!nl) {
    scanned_ = avail;
    return std::nullopt;
  }
  std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
  start_ += len;
  scanned_ = 0;
  return std::string_view(base, len);
}

std::optional<std::string_view> LineBuffer::take_rest() {
  if (start_ == filled_) return std::nullopt;
  std::string_view rest(buf_.data() + start_, filled_ - start_);
  start_ = filled_;
  scanned_ = 0;
  return rest;
}

std::optional<std::string_view> clean_line(std::string_view raw) {
  if (!is_valid_utf8(raw)) return std::nullopt;
  if (!raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  }
  return trim_end_unicode_space(raw);
}

}  // namespace quavermix::ipc
