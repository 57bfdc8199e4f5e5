// The few kernel calls the display and input back-ends make (open, ioctl, read, poll, mmap,
// sleep), behind one interface so that each back-end's logic runs against a fake device in tests.
// Calls return their result, or the negated errno on failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quavermix::ui {

class Kernel {
 public:
  virtual ~Kernel() = default;

  virtual int open(const std::string& path, int flags) = 0;
  virtual void close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual long read(int fd, void* buf, std::size_t len) = 0;
  // 1 when `fd` has something to read within `timeout_ms`, 0 when the time ran out.
  virtual int poll_readable(int fd, int timeout_ms) = 0;
  // A shared, readable and writable mapping; nullptr on failure.
  virtual void* map(int fd, std::size_t len, std::uint64_t offset) = 0;
  virtual void unmap(void* addr, std::size_t len) = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The real system calls.
class SystemKernel final : public Kernel {
 public:
  int open(const std::string& path, int flags) override;
  void close(int fd) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  long read(int fd, void* buf, std::size_t len) override;
  int poll_readable(int fd, int timeout_ms) override;
  void* map(int fd, std::size_t len, std::uint64_t offset) override;
  void unmap(void* addr, std::size_t len) override;
  void sleep_for(std::chrono::nanoseconds duration) override;
};

}  // namespace quavermix::ui
