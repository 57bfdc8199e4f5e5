/*
 * Runs a spawned child to its end within a time limit and captures its piped standard output and
 * error. run_tool only spawns and passes the Child on to finish_tool, which sets one deadline for
 * both stages. collect reads both pipes until they close, the child ends or the deadline passes.
 * finish_tool then waits for whatever time is left. If the child is still running at the deadline,
 * it is killed and reaped before the timeout error is returned.
 */
#include "daemon/process/tool_run.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

namespace quavermix::daemon {

namespace {

using Clock = std::chrono::steady_clock;

// Reads both pipes until they close, the child has ended, or the deadline. A pipe that a
// grandchild keeps open does not hold us past the child's own end.
void collect(Child& child, std::string& out, std::string& err, Clock::time_point deadline) {
  UniqueFd* fds[2] = {&child.stdout_pipe(), &child.stderr_pipe()};
  std::string* bufs[2] = {&out, &err};
  char chunk[4096];
  for (;;) {
    pollfd p[2];
    int n = 0;
    int map[2];
    for (int i = 0; i < 2; ++i) {
      if (*fds[i]) {
        p[n] = pollfd{fds[i]->get(), POLLIN, 0};
        map[n++] = i;
      }
    }
    if (n == 0) return;
    // This is checked before each poll. Once the child has ended, poll gets a zero timeout, so
    // data already buffered is still drained, but the first empty round returns even if a
    // grandchild keeps the pipe open.
    bool ended = child.try_wait().has_value();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    // Each wait is capped at 100 ms so the exit check above runs again soon. For example, 250 ms
    // left gives 100, and 30 ms left gives 30.
    int timeout = ended ? 0 : static_cast<int>(std::min<long long>(left, 100));
    int rc = ::poll(p, static_cast<nfds_t>(n), timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return;
    if (rc == 0) {
      if (ended) return;
      continue;
    }
    for (int k = 0; k < n; ++k) {
      // POLLHUP and POLLERR are also taken so that a closed pipe reaches the read below. That read
      // returns 0 and drops the pipe; otherwise the pipe would be polled again forever.
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = map[k];
      ssize_t got = ::read(fds[i]->get(), chunk, sizeof chunk);
      if (got > 0) {
        bufs[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file or a real read error closes this end. The next round no longer polls it, and
        // once both are closed, n is 0 and collect returns.
        fds[i]->reset();
      }
    }
  }
}

}  // namespace

Result<ToolOutput> run_tool(const SpawnOptions& options, std::chrono::milliseconds limit) {
  auto child = Child::spawn(options);
  if (!child) return Error{child.error()};
  return finish_tool(*child, limit);
}

Result<ToolOutput> finish_tool(Child& child, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  ToolOutput result;
  collect(child, result.out, result.err, deadline);
  auto left = deadline - Clock::now();
  // The time left is clamped to zero, so when collect used up the deadline this is only a check
  // that does not block.
  auto waited = child.wait_for(left > Clock::duration::zero() ? left : Clock::duration::zero());
  // The child is reaped after the kill, so the timeout never leaves a zombie behind the error.
  if (!waited) {
    (void)child.kill();
    (void)child.wait();
    return Error{fmt::format("timed out after {} ms", limit.count())};
  }
  // The wait itself failed, as opposed to the child exiting with a non-zero status.
  if (!*waited) return Error{waited->error()};
  result.status = waited->value();
  return result;
}

}  // namespace quavermix::daemon
