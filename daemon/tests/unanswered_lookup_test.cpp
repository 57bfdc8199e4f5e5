// The HTTP client when a name look-up never ends: the connect time-out or an abort ends the
// call, however long the system's resolver goes on waiting. Inside testing/sandbox, with a
// network of the test's own whose name server on loopback takes every query and answers none.
#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "common/unique_fd.hpp"
#include "daemon/webapi/http_client.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;

class UnansweredLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
    // This thread's network, and so that of the resolver threads it starts: loopback alone.
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace: " << std::strerror(errno);
    server_ = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(server_);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(server_.get(), SIOCGIFFLAGS, &lo), 0) << std::strerror(errno);
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    ASSERT_EQ(::ioctl(server_.get(), SIOCSIFFLAGS, &lo), 0) << std::strerror(errno);
    // Bound and never read: queries wait in its buffer, neither answered nor refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);

    // The system's resolver alone would wait 3 x 30 s for it.
    testing::write_file(dir_.path() / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
    testing::write_file(dir_.path() / "nsswitch.conf", "hosts: files dns\n");
    for (const char* name : {"resolv.conf", "nsswitch.conf"}) {
      const std::string target = std::string("/etc/") + name;
      ASSERT_EQ(::mount((dir_.path() / name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0)
          << target << ": " << std::strerror(errno);
    }
    ::unsetenv("RES_OPTIONS");  // would override the file's options
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
  }

  webapi::HttpClient client(std::chrono::milliseconds connect_timeout) {
    webapi::HttpSettings settings;
    settings.connect_timeout = connect_timeout;
    settings.stall_timeout = 600s;
    settings.abort = abort_;
    return webapi::HttpClient::create(settings).value();
  }
  static webapi::HttpRequest request() { return {"GET", "http://quavermix-unanswered.test/", {}, {}}; }

  // The name server has been asked.
  bool asked(std::chrono::milliseconds timeout) {
    pollfd p{server_.get(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
  }

  UniqueFd server_;
  testing::TempDir dir_;
  std::shared_ptr<webapi::HttpAbort> abort_ = std::make_shared<webapi::HttpAbort>();
};

TEST_F(UnansweredLookup, ConnectTimeOutEndsTheCall) {
  auto http = client(1s);
  const auto start = std::chrono::steady_clock::now();
  auto r = http.perform(request());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Resolving timed out after ", 0), 0u) << r.error();
  EXPECT_LT(took, 15s);
  EXPECT_TRUE(asked(30s));
}

TEST_F(UnansweredLookup, AbortEndsTheCall) {
  auto http = client(600s);
  auto call = std::async(std::launch::async, [&] { return http.perform(request()); });
  ASSERT_TRUE(asked(30s));
  abort_->abort();
  // The resolver alone would hold the call for 90 s.
  ASSERT_EQ(call.wait_for(15s), std::future_status::ready) << "the call waited for the lookup";
  auto r = call.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "transfer aborted: shutting down");
}

}  // namespace
}  // namespace quavermix::daemon
