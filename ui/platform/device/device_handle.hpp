// Owners of a device file descriptor and of a device mapping, released through the Kernel that
// made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "ui/platform/device/kernel.hpp"

namespace quavermix::ui {

// DeviceFd is the single owner of one descriptor, and -1 means it holds none. A moved-from
// DeviceFd holds -1, so only one owner ever closes the descriptor. A default-constructed one has
// no kernel_, which reset never touches while fd_ is negative.
class DeviceFd {
 public:
  DeviceFd() = default;
  DeviceFd(Kernel& kernel, int fd) : kernel_(&kernel), fd_(fd) {}
  DeviceFd(DeviceFd&& o) noexcept : kernel_(o.kernel_), fd_(std::exchange(o.fd_, -1)) {}
  // The current descriptor is closed before the other's is taken. The self check keeps reset from
  // closing the very descriptor being assigned.
  DeviceFd& operator=(DeviceFd&& o) noexcept {
    if (this != &o) {
      reset();
      kernel_ = o.kernel_;
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~DeviceFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) kernel_->close(std::exchange(fd_, -1));
  }

 private:
  Kernel* kernel_ = nullptr;
  int fd_ = -1;
};

// DeviceMapping follows the same pattern, with a null address meaning empty. The length moves
// together with the address so that unmap receives the length that was mapped.
class DeviceMapping {
 public:
  DeviceMapping() = default;
  DeviceMapping(Kernel& kernel, void* addr, std::size_t len) : kernel_(&kernel), addr_(addr), len_(len) {}
  DeviceMapping(DeviceMapping&& o) noexcept
      : kernel_(o.kernel_), addr_(std::exchange(o.addr_, nullptr)), len_(std::exchange(o.len_, 0)) {}
  DeviceMapping& operator=(DeviceMapping&& o) noexcept {
    if (this != &o) {
      reset();
      kernel_ = o.kernel_;
      addr_ = std::exchange(o.addr_, nullptr);
      len_ = std::exchange(o.len_, 0);
    }
    return *this;
  }
  ~DeviceMapping() { reset(); }

  std::span<std::uint8_t> bytes() const { return {static_cast<std::uint8_t*>(addr_), len_}; }
  explicit operator bool() const { return addr_ != nullptr; }
  // Both fields are cleared before unmap runs, so a second reset or the destructor does nothing.
  void reset() {
    if (addr_) kernel_->unmap(std::exchange(addr_, nullptr), std::exchange(len_, 0));
  }

 private:
  Kernel* kernel_ = nullptr;
  void* addr_ = nullptr;
  std::size_t len_ = 0;
};

}  // namespace quavermix::ui
