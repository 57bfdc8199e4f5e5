// The HTTP client when a name look-up never ends: the connect time-out ends the call, however
// long the system's resolver goes on waiting. Inside testing/sandbox, with a network of the
// test's own whose name server on loopback takes every query and answers none.
#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/unique_fd.hpp"
#include "daemon/webapi/http_client.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

using namespace std::chrono_literals;

TEST(UnansweredLookup, ConnectTimeOutEndsTheCallWhileTheNameIsLookedUp) {
  if (!testing::in_sandbox()) GTEST_SKIP() << "needs testing/sandbox";
  // This thread's network, and so that of the resolver threads it starts: loopback alone.
  if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace: " << std::strerror(errno);
  UniqueFd server(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(server);
  ifreq lo{};
  std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
  ASSERT_EQ(::ioctl(server.get(), SIOCGIFFLAGS, &lo), 0) << std::strerror(errno);
  lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
  ASSERT_EQ(::ioctl(server.get(), SIOCSIFFLAGS, &lo), 0) << std::strerror(errno);
  // Bound and never read: queries wait in its buffer, neither answered nor refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);

  // The system's resolver alone would wait 3 x 30 s for it.
  testing::TempDir dir;
  testing::write_file(dir.path() / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
  testing::write_file(dir.path() / "nsswitch.conf", "hosts: files dns\n");
  for (const char* name : {"resolv.conf", "nsswitch.conf"}) {
    const std::string target = std::string("/etc/") + name;
    ASSERT_EQ(::mount((dir.path() / name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0)
        << target << ": " << std::strerror(errno);
  }
  ::unsetenv("RES_OPTIONS");  // would override the file's options
  ::setenv("no_proxy", "*", 1);
  ::setenv("NO_PROXY", "*", 1);

  webapi::HttpSettings settings;
  settings.connect_timeout = 1s;
  settings.stall_timeout = 60s;
  auto http = webapi::HttpClient::create(settings).value();
  const auto start = std::chrono::steady_clock::now();
  auto r = http.perform(webapi::HttpRequest{"GET", "http://quavermix-unanswered.test/", {}, {}});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Resolving timed out after ", 0), 0u) << r.error();
  EXPECT_LT(took, 15s);
  // The name server was asked.
  char query[512];
  EXPECT_GT(::recv(server.get(), query, sizeof query, MSG_DONTWAIT), 0);
}

}  // namespace
}  // namespace quavermix::daemon
