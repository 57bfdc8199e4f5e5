/*
 * Thin wrappers over the POSIX calls. Each one turns failure into the negated errno, or nullptr
 * for map, as Kernel requires, while close and unmap ignore their results.
 */
#include "ui/platform/device/kernel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quavermix::ui {

int SystemKernel::open(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags);
  return fd < 0 ? -errno : fd;
}

void SystemKernel::close(int fd) { ::close(fd); }

int SystemKernel::ioctl(int fd, unsigned long request, void* arg) {
  int r = ::ioctl(fd, request, arg);
  return r < 0 ? -errno : r;
}

long SystemKernel::read(int fd, void* buf, std::size_t len) {
  ssize_t n = ::read(fd, buf, len);
  return n < 0 ? -errno : static_cast<long>(n);
}

int SystemKernel::poll_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  // Any positive poll count becomes 1, because only one descriptor is watched.
  return r < 0 ? -errno : (r > 0 ? 1 : 0);
}

void* SystemKernel::map(int fd, std::size_t len, std::uint64_t offset) {
  void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
  return p == MAP_FAILED ? nullptr : p;
}

void SystemKernel::unmap(void* addr, std::size_t len) { ::munmap(addr, len); }

void SystemKernel::sleep_for(std::chrono::nanoseconds duration) {
  // The duration is split into whole seconds and the remaining nanoseconds, so 1.5 seconds becomes
  // {1, 500000000}.
  timespec ts{static_cast<time_t>(duration.count() / 1'000'000'000),
              static_cast<long>(duration.count() % 1'000'000'000)};
  // nanosleep writes the time still left into ts, so a sleep cut short by a signal resumes for
  // only the rest.
  while (::nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

}  // namespace quavermix::ui
