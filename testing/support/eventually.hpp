// Waiting for evidence in tests: polls a condition rather than sleeping a fixed time and looking.
#pragma once

#include <chrono>
#include <thread>

namespace quavermix::testing {

// Polls `ok` every 20 ms until it holds or `limit` has passed; false in the second case.
template <class F>
bool eventually(F&& ok, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ok()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quavermix::testing
