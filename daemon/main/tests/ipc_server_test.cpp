// The IPC server in-process with a browse handler of the test's own, beside a supervisor with
// its real children: browses that block on some connections hold up neither another
// connection's browse nor the sound server's bring-up of an engine restart.
#include "daemon/main/ipc_server.hpp"

#include <signal.h>

#include <boost/asio/post.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "daemon/base/log.hpp"
#include "daemon/ostinar/supervisor.hpp"
#include "daemon/ostinar/tests/sound_server_fixture.hpp"
#include "ipc/codec.hpp"
#include "testing/support/log_capture.hpp"
#include "testing/support/unix_client.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string browse_line(std::uint64_t id, ipc::BrowseKind kind) {
  return ipc::encode_line(ipc::Command{ipc::BrowseRequest{id, std::move(kind)}});
}

// The next browse answer on the connection; the State lines before it are skipped.
std::optional<ipc::BrowseReply> next_reply(testing::UnixClient& c, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = c.read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now() + 1ms));
    if (!line) return std::nullopt;
    auto msg = ipc::read_server_msg(*line);
    if (msg && std::holds_alternative<ipc::BrowseReply>(msg->value)) return std::get<ipc::BrowseReply>(msg->value);
  }
  return std::nullopt;
}

class IpcBrowse : public SoundServerTest {
 public:
  void SetUp() override {
    SoundServerTest::SetUp();
    fs::create_directories(dir_.path() / "engine");
    fs::create_symlink(testing::build_dir() / "testing" / "fake-engine" / "fake-engine",
                       dir_.path() / "engine" / "ostinar");
    config_.engine_dir = dir_.path() / "engine";
    config_.data_dir = dir_.path() / "data";
    config_.ws_port = 0;
    // Playlists stand for a browse stalled on the Web API; every other kind is answered at once.
    BrowseHandler browse;
    browse.answer = [this](const ipc::BrowseKind& kind) -> ipc::BrowseResult {
      if (!std::holds_alternative<ipc::BrowseKind::Playlists>(kind.value)) return {ipc::BrowseResult::Ok{}};
      std::unique_lock lock(mu_);
      ++blocked_;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
      return {ipc::BrowseResult::Error{"late"}};
    };
    Status served = serve_ipc(*runtime_, socket_, commands_.first, state_, std::move(browse));
    ASSERT_TRUE(served) << served.error();
  }
  void TearDown() override {
    release();
    stop_.first.set();
    eventually([&] { return log_.has("info ostinar supervisor stopped"); }, 30s);
    SoundServerTest::TearDown();
  }

  void release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  int blocked() {
    std::lock_guard lock(mu_);
    return blocked_;
  }
  // Both children are up and differ from `before` (sound server, engine).
  bool children_up(const std::vector<std::uint32_t>& before, std::chrono::milliseconds limit) {
    return eventually(
        [&] {
          auto now = pids_->get();
          return now.size() == 2 && (before.empty() || (now[0] != before[0] && now[1] != before[1]));
        },
        limit);
  }

  fs::path socket_ = dir_.path() / "quavermix.sock";
  std::pair<Sender<DaemonMsg>, Receiver<DaemonMsg>> commands_ = make_channel<DaemonMsg>();
  StateWatch state_{ipc::State{}};
  std::pair<StopSender, StopReceiver> stop_ = make_stop_cell();
  std::pair<EngineEventSender, Receiver<EngineEvent>> events_ = make_channel<EngineEvent>();
  std::shared_ptr<ChildPids> pids_ = std::make_shared<ChildPids>();
  LogCapture log_{log::ostinar()};
  std::mutex mu_;
  std::condition_variable cv_;
  int blocked_ = 0;
  bool released_ = false;
};

TEST_F(IpcBrowse, StalledBrowsesHoldUpNeitherOtherConnectionsNorTheSupervisor) {
  constexpr int kStalled = 5;
  std::vector<std::unique_ptr<testing::UnixClient>> stalled;
  for (int i = 0; i < kStalled; ++i) {
    stalled.push_back(std::make_unique<testing::UnixClient>(socket_));
    ASSERT_TRUE(stalled.back()->connected());
    ASSERT_TRUE(stalled.back()->write(browse_line(100 + i, {ipc::BrowseKind::Playlists{0, 50}})));
  }
  ASSERT_TRUE(eventually([&] { return blocked() == kStalled; }, 30s)) << blocked() << " browses under way";

  testing::UnixClient sixth(socket_);
  ASSERT_TRUE(sixth.write(browse_line(7, {ipc::BrowseKind::Home{false}})));
  auto answer = next_reply(sixth, 2s);
  ASSERT_TRUE(answer) << "the sixth connection waited for the stalled ones";
  EXPECT_EQ(*answer, (ipc::BrowseReply{7, {ipc::BrowseResult::Ok{}}}));

  // The supervisor's bring-up runs its tool steps on threads of their own, also while every
  // thread of the shared blocking pool is stuck (widget likes waiting on the Web API).
  for (int i = 0; i < 4; ++i) {
    boost::asio::post(runtime_->blocking(), [this] {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return released_; });
    });
  }
  start_supervisor(*runtime_, config_, events_.first, stop_.second, pids_, 1);
  ASSERT_TRUE(children_up({}, 10s)) << log_.text();
  const auto first = pids_->get();
  ::kill(static_cast<pid_t>(first[0]), SIGKILL);  // sound server and engine are both started again
  ASSERT_TRUE(children_up(first, 12s)) << log_.text();
  EXPECT_EQ(blocked(), kStalled);

  release();
  for (int i = 0; i < kStalled; ++i) {
    auto late = next_reply(*stalled[static_cast<std::size_t>(i)], 5s);
    ASSERT_TRUE(late) << i;
    EXPECT_EQ(*late, (ipc::BrowseReply{static_cast<std::uint64_t>(100 + i), {ipc::BrowseResult::Error{"late"}}}));
  }
}

}  // namespace
}  // namespace quavermix::daemon
