// The daemon connection against a real Unix socket server in a temporary folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "common/files.hpp"
#include "ipc/codec.hpp"
#include "ui/app/connection.hpp"
#include "ui/app/daemon_link.hpp"

namespace quavermix::ui {
namespace {

using namespace std::chrono_literals;
// Every channel wait in these tests is bounded by this limit, so a missing value fails an
// expectation instead of hanging the run.
constexpr auto kWait = 5s;

// A folder with room for the socket; anyone may create files in it (for the peer check).
class SocketDir {
 public:
  // mkdtemp creates a folder with a unique name in place of XXXXXX. Mode 0777 lets a
  // ListenerProcess child, after setuid, still bind its socket there.
  SocketDir() {
    char tmpl[] = "/tmp/quavermix-conn-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    ::chmod(tmpl, 0777);
  }
  // Removing the folder also removes the socket file inside it when the object goes out of scope.
  ~SocketDir() { std::filesystem::remove_all(dir_); }
  std::string socket() const { return (dir_ / "quavermix.sock").string(); }

 private:
  std::filesystem::path dir_;
};

// The server side builds its address with the same daemon_socket_addr the client uses, so both
// sides pass the same length. Any failure throws, so no test runs without a server. A backlog of 8
// lets connects queue before they are accepted.
UniqueFd listen_at(const std::string& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto addr = daemon_socket_addr(path);
  if (!fd || !addr || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) != 0 ||
      ::listen(fd.get(), 8) != 0)
    throw std::runtime_error("cannot listen at " + path);
  return fd;
}

// Waits up to 5000 ms for a pending connection. On timeout it returns an empty UniqueFd, which
// callers check with ASSERT_TRUE.
UniqueFd accept_within(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, 5000) != 1) return UniqueFd();
  return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// A failed ASSERT inside a void helper only returns from this helper; the calling test goes on
// running.
void write_bytes(int fd, const std::string& bytes) { ASSERT_TRUE(write_all(fd, bytes)); }

// Only device_name is set, so the receiving test can tell which line arrived.
std::string state_line(const std::string& device) {
  ipc::ServerMsg msg;
  ipc::State state;
  state.device_name = device;
  msg.value = state;
  return ipc::encode_line(msg);
}

std::string reply_line(std::uint64_t id) {
  ipc::ServerMsg msg;
  msg.value = ipc::BrowseReply{id, ipc::BrowseResult{ipc::BrowseResult::Ok{}}};
  return ipc::encode_line(msg);
}

// Starts one attempt and waits up to kWait on the channel it returns. An attempt that never
// reports becomes an Error instead of a hang.
ConnectOutcome attempt(Connector& connector) {
  auto rx = connector.start_attempt();
  std::optional<ConnectOutcome> out;
  if (rx.recv_for(out, kWait) != RecvStatus::Value) return Error{"no outcome"};
  return std::move(*out);
}

// Throws rather than asserting, so it also works in SetUp and anywhere a value must be returned.
Connection connect_ok(Connector& connector) {
  auto outcome = attempt(connector);
  if (!outcome) throw std::runtime_error("connect failed: " + outcome.error());
  return std::move(outcome).value();
}

// Every State until the reader ends (or kWait passes: then the last entry is "<timeout>").
std::vector<std::string> devices_until_end(Connection& c) {
  // Disconnected arrives only after every queued State has been read, as the Channel test below
  // shows, so all lines sent before the close are collected first.
  std::vector<std::string> out;
  for (;;) {
    std::optional<ipc::State> s;
    switch (c.states.recv_for(s, kWait)) {
      case RecvStatus::Value: out.push_back(s->device_name); break;
      case RecvStatus::Disconnected: return out;
      case RecvStatus::Empty: out.push_back("<timeout>"); return out;
    }
  }
}

// try_recv only drains replies already queued. Callers run it after devices_until_end, when the
// reader has finished.
std::vector<std::uint64_t> reply_ids(Connection& c) {
  std::vector<std::uint64_t> ids;
  while (auto r = c.replies.try_recv()) ids.push_back(r->id);
  return ids;
}

// A server in a temporary folder and one client connected to it.
class Connected : public ::testing::Test {
 protected:
  // The connect succeeds before accept because listen() queues it; accept_within then takes the
  // server end as peer. Members are built in declaration order, so dir exists before listener and
  // connector use its socket path.
  void SetUp() override {
    c = connect_ok(connector);
    peer = accept_within(listener.get());
    ASSERT_TRUE(peer);
  }
  SocketDir dir;
  UniqueFd listener = listen_at(dir.socket());
  SocketConnector connector{dir.socket()};
  std::optional<Connection> c;
  UniqueFd peer;
};

// Two senders share one channel. Disconnected is reported only after both are destroyed and both
// queued values have been read in send order. Once the receiver is dropped, send returns false.
TEST(Channel, QueuedValuesComeBeforeTheDisconnect) {
  auto [tx, rx] = make_channel<int>();
  {
    Sender<int> copy = tx;
    EXPECT_TRUE(copy.send(1));
    EXPECT_TRUE(tx.send(2));
    Sender<int> gone = std::move(tx);
  }
  std::optional<int> v;
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Value);
  EXPECT_EQ(*v, 1);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Value);
  EXPECT_EQ(*v, 2);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Disconnected);

  auto [tx2, rx2] = make_channel<int>();
  EXPECT_EQ(rx2.try_recv(v), RecvStatus::Empty);
  { auto dropped = std::move(rx2); }
  EXPECT_FALSE(tx2.send(3));
}

// The length is 22: the 2-byte sun_family, the 19 characters of the path and one NUL. A
// 108-character path leaves no room for the NUL in sun_path. An empty path and a path with an
// embedded NUL are refused as well.
TEST(DaemonSocketAddr, PathWithItsNulAndNoMore) {
  auto addr = daemon_socket_addr("/tmp/quavermix.sock");
  ASSERT_TRUE(addr);
  EXPECT_EQ(addr->addr.sun_family, AF_UNIX);
  EXPECT_EQ(addr->len, 22u);
  EXPECT_STREQ(addr->addr.sun_path, "/tmp/quavermix.sock");
  EXPECT_FALSE(daemon_socket_addr(std::string(108, 'x')));
  EXPECT_FALSE(daemon_socket_addr(""));
  EXPECT_FALSE(daemon_socket_addr(std::string("/tmp/a\0b", 8)));
}

// The stream mixes valid lines, garbage, an empty JSON object, a blank CRLF line, a line with
// trailing Unicode space, a state with trailing text, and a 1 MiB device name sent in 100000-byte
// pieces. It ends with a state that has no newline. Closing peer ends the stream, so that last
// line is still delivered. Only "one", "two", big and "four" come through, with replies 7 and 8.
TEST_F(Connected, StateAndBrowseLinesReachTheirChannelsAndBadLinesAreDropped) {

  std::string crlf = state_line("two");
  crlf.pop_back();
  crlf += " \t\xe3\x80\x80\r\n";  // trailing Unicode white space and CR are trimmed
  const std::string big(1 << 20, 'x');
  std::string last = state_line("four");
  last.pop_back();  // the final line has no "\n"
  write_bytes(peer.get(), state_line("one") + "not json\n" + reply_line(7) + "{}\n\r\n" + crlf +
                              "{\"type\":\"state\"} {}\n" + reply_line(8));
  const std::string big_line = state_line(big);
  for (std::size_t at = 0; at < big_line.size(); at += 100000) write_bytes(peer.get(), big_line.substr(at, 100000));
  write_bytes(peer.get(), last);
  peer = UniqueFd();

  EXPECT_EQ(devices_until_end(*c), (std::vector<std::string>{"one", "two", big, "four"}));
  EXPECT_EQ(reply_ids(*c), (std::vector<std::uint64_t>{7, 8}));
}

// The 0xff byte is not valid UTF-8. The reader stops at that line, and the state sent after it is
// never delivered.
TEST_F(Connected, InvalidUtf8EndsTheConnection) {
  // The server stays connected: the reader ends on its own.
  write_bytes(peer.get(), state_line("one") + "{\"type\":\"state\",\"device_name\":\"\xff\"}\n" + state_line("two"));
  EXPECT_EQ(devices_until_end(*c), (std::vector<std::string>{"one"}));
}

// Destroying the client's Connection does not stop its reader at once. The next line from the
// server wakes the reader, which then closes the socket, so the server sees end of file: read
// returns 0.
TEST_F(Connected, DroppedConnectionEndsItsReaderAtTheNextMessage) {
  c.reset();
  write_bytes(peer.get(), state_line("nobody listens"));
  // Both descriptors of the client are closed once the reader has given up.
  pollfd p{peer.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::read(peer.get(), &byte, 1), 0);
}

// Without a listener the attempt fails, and its error names the socket path. Once a server
// listens, the same connector makes a second connection after the first one has been closed by the
// server.
TEST(Connect, FailsWithoutServerAndReconnectsAfterTheServerCloses) {
  SocketDir dir;
  SocketConnector connector(dir.socket());
  auto none = attempt(connector);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find(dir.socket()), std::string::npos) << none.error();

  UniqueFd listener = listen_at(dir.socket());
  Connection first = connect_ok(connector);
  UniqueFd peer = accept_within(listener.get());
  ASSERT_TRUE(peer);
  write_bytes(peer.get(), state_line("first"));
  peer = UniqueFd();
  EXPECT_EQ(devices_until_end(first), (std::vector<std::string>{"first"}));

  Connection second = connect_ok(connector);
  peer = accept_within(listener.get());
  ASSERT_TRUE(peer);
  write_bytes(peer.get(), state_line("second"));
  std::optional<ipc::State> s;
  ASSERT_EQ(second.states.recv_for(s, kWait), RecvStatus::Value);
  EXPECT_EQ(s->device_name, "second");
}

// The ~2 MB PlayTracks line is larger than a socket buffer, so send_command blocks until the
// server thread reads. got must equal the encoded lines joined in order, which means no line was
// split or mixed with another. Without a connection, send_command returns true. After the peer
// closes, early writes may still land in the buffer, so up to 100 sends are tried until one fails
// and resets c.
TEST_F(Connected, CommandLinesAreWrittenWholeAndAWriteErrorDropsTheConnection) {

  std::vector<ipc::Command> commands(3);
  commands[0].value = ipc::Command::PlayPause{};
  ipc::Command::PlayTracks tracks;
  for (int i = 0; i < 60000; ++i) tracks.uris.push_back("spotify:track:" + std::to_string(i));  // ~2 MB
  commands[1].value = tracks;
  commands[2].value = ipc::Command::SeekBy{-10000};
  std::string want;
  for (const auto& cmd : commands) want += ipc::encode_line(cmd);

  // Read slowly on another thread while the writes block.
  std::string got;
  std::thread server([&] {
    char buf[4096];
    while (got.size() < want.size()) {
      ssize_t n = ::read(peer.get(), buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  for (const auto& cmd : commands) EXPECT_TRUE(send_command(c, cmd));
  server.join();
  EXPECT_EQ(got, want);
  EXPECT_TRUE(c.has_value());

  std::optional<Connection> none;
  EXPECT_TRUE(send_command(none, commands[0]));  // dropped silently

  peer = UniqueFd();
  bool kept = true;
  for (int i = 0; i < 100 && kept; ++i) kept = send_command(c, commands[0]);
  EXPECT_FALSE(kept);
  EXPECT_FALSE(c.has_value());
}

// A listener created by a child running as `uid`; SO_PEERCRED reports the listener's creator.
class ListenerProcess {
 public:
  // The child switches to uid (setgid then setuid, with the group number equal to uid) unless it
  // is already that user. It then binds, listens, writes one byte to the pipe and pauses forever.
  // Exit codes 2 to 4 mark the step that failed. The parent waits for that byte, so ok() is true
  // only once the socket is listening. The destructor kills and reaps the child.
  ListenerProcess(const std::string& path, uid_t uid) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      auto addr = daemon_socket_addr(path);
      if (fd < 0 || !addr || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) != 0 ||
          ::listen(fd, 8) != 0)
        ::_exit(3);
      if (::write(ready[1], "x", 1) != 1) ::_exit(4);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte;
    ok_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~ListenerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// Each row gives the uid of the listener, the uid the connector takes as its own, and the result.
// A peer with that uid, or uid 0, is accepted; otherwise the error names the peer's uid. The
// second row is accepted only when the test itself runs as root.
TEST(Connect, PeerMustBeOurOwnUserOrRoot) {
  const uid_t me = ::geteuid();
  constexpr uid_t kNobody = 65534;
  struct Case {
    uid_t server, own;
    bool accepted;
    bool needs_root;
  } cases[] = {
      {me, me, true, false},
      {me, me + 1, me == 0, false},  // a root peer is always fine
      {kNobody, 0, false, true},
      {kNobody, kNobody, true, true},
  };
  for (const auto& c : cases) {
    if (c.needs_root && me != 0) continue;  // cannot run a listener as another user
    SocketDir dir;
    ListenerProcess listener(dir.socket(), c.server);
    ASSERT_TRUE(listener.ok()) << c.server;
    SocketConnector connector(dir.socket(), c.own);
    auto outcome = attempt(connector);
    EXPECT_EQ(outcome.ok(), c.accepted) << "server " << c.server << " own " << c.own;
    if (!outcome) {
      EXPECT_EQ(outcome.error(), "daemon socket peer runs as uid " + std::to_string(c.server));
    }
  }
  // The skip is reported after the loop, so the rows that could run have still been checked.
  if (me != 0) GTEST_SKIP() << "rows with a listener of another user need root";
}

// In the child, a Connection whose reader is waiting and a connect attempt still in flight are
// both destroyed, and then the child exits. Exit code 0 shows that leaving with these threads does
// not crash the process. The "threadsafe" style re-executes the test binary for the death test.
TEST(ConnectDeathTest, LeavingWithThreadsStillRunningExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SocketDir dir;
        UniqueFd listener = listen_at(dir.socket());  // never accepts: the reader waits
        {
          SocketConnector connector(dir.socket());
          Connection c = connect_ok(connector);
          auto pending = connector.start_attempt();  // a connect thread still running, too
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quavermix::ui
