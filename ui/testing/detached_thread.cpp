/*
 * std::thread reports a failure to start as std::system_error, which is turned into an Error
 * status; a started thread is detached at once.
 */
#include "ui/testing/detached_thread.hpp"

#include <system_error>
#include <thread>

namespace quavermix::ui {

Status spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return Error{std::string("cannot start a thread: ") + e.what()};
  }
  return ok_status();
}

}  // namespace quavermix::ui
