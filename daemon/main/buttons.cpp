/*
 * Reads fixed-size input records from the kernel's event devices on detached threads, keeps only
 * SELECT and START key changes, and sends them into a channel that ButtonHold drains on the loop's
 * tick. ButtonHold::check times how long both buttons stay down and fires once per hold.
 * rumble_pulse drives the vibration motor by writing levels into its file.
 */
#include "daemon/main/buttons.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <thread>

#include "common/unique_fd.hpp"

namespace quavermix::daemon {
namespace {

// Reads exactly one record; false at end of file or on an error.
bool read_record(int fd, unsigned char (&record)[kInputRecordSize]) {
  std::size_t have = 0;
  while (have < kInputRecordSize) {
    // Short reads are completed by the loop, so a record is never decoded from partial bytes.
    // EINTR retries, while 0 (end of file) or any other error ends the watcher.
    ssize_t n = ::read(fd, record + have, kInputRecordSize - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return true;
}

void write_motor(const std::filesystem::path& path, const char* level) {
  std::ofstream out(path, std::ios::trunc);
  out << level;
}

}  // namespace

std::optional<InputEvent> button_event(const InputRecord& r) {
  // Auto-repeat records are dropped, so a held button sends only its press and release; any other
  // nonzero value counts as pressed.
  if (r.type != kEvKey || (r.code != kSelect && r.code != kStart) || r.value == kKeyAutoRepeat) return std::nullopt;
  return InputEvent{r.code, r.value != 0};
}

void watch_input_device(const std::filesystem::path& device, Sender<InputEvent> events) {
  UniqueFd fd(::open(device.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return;
  unsigned char record[kInputRecordSize];
  while (read_record(fd.get(), record)) {
    if (auto e = button_event(decode_input_record(record)); e && !events.send(*e)) return;
  }
}

void start_input_threads(const std::filesystem::path& dev_input, const Sender<InputEvent>& events) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dev_input, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with("event")) continue;
    try {
      // Each thread gets its own copy of the Sender, which keeps the channel open until that
      // thread returns.
      std::thread(watch_input_device, it->path(), events).detach();
    } catch (const std::system_error&) {
      // No thread for this device.
    }
  }
}

bool ButtonHold::check(std::chrono::steady_clock::time_point now) {
  if (!(select_held_ && start_held_)) {
    hold_started_.reset();
    hold_fired_ = false;
    return false;
  }
  // The hold starts on the first tick that sees both buttons down, so its timing has the
  // granularity of the 100 ms tick.
  if (!hold_started_) hold_started_ = now;
  if (hold_fired_ || now - *hold_started_ < kHoldTime) return false;
  hold_fired_ = true;
  return true;
}

void rumble_pulse(const std::filesystem::path& motor_level) {
  write_motor(motor_level, "32768");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  write_motor(motor_level, "0");
}

}  // namespace quavermix::daemon
