// The covers folder: SHA-1 names, pruning to 200 files, and the cover browse kind against a
// local HTTP server (stored once, reused, only 2xx bodies, only http and https, size cap).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "daemon/home/cover_answer.hpp"
#include "daemon/home/cover_dir.hpp"
#include "daemon/home/cover_prune.hpp"
#include "daemon/home/sha1_hex.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quavermix::testing::HttpsServer;
using quavermix::testing::ScriptedAnswer;
using quavermix::testing::TempDir;

// Each digest is compared with its known lowercase hex; the last input is one million 'a' bytes,
// which spans many blocks.
TEST(CoverNames, Sha1HexOfKnownVectors) {
  struct Case {
    std::string in, hex;
  };
  const std::vector<Case> cases = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  // On failure only the input's length is printed, since the million-byte input would swamp the
  // message.
  for (const auto& c : cases) EXPECT_EQ(sha1_hex(c.in), c.hex) << c.in.size();
}

TEST(CoverNames, FileNameIsFortyHexDigitsAndJpg) {
  // The keys include an empty string, a track URI, non-ASCII text and a path with .. parts:
  // hashing keeps every name one segment directly under the folder.
  for (const std::string url : {"https://i.example/a.jpg", "", "spotify:track:x", "ünïcode/../../etc"}) {
    const fs::path p = cover_file_name("/c/covers", url);
    EXPECT_EQ(p.parent_path(), "/c/covers");
    const std::string name = p.filename().string();
    // 44 characters: 40 hex digits for the 20-byte digest plus the four of .jpg.
    ASSERT_EQ(name.size(), 44u) << url;
    EXPECT_EQ(name, sha1_hex(url) + ".jpg");
    // The first character outside lowercase hex is at index 40, the dot of .jpg, so the first 40
    // are all hex digits.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 40u);
  }
}

// n files named f000.jpg... with modification times 1000 + i seconds (or all equal).
void fill(const fs::path& dir, int n, bool equal_times = false) {
  // With distinct times f000 is the oldest and goes first; with equal times the sort falls back to
  // path order, which is the same f000-first order.
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.jpg", i);
    const fs::path p = dir / name;
    testing::write_file(p, "x");
    fs::last_write_time(p, fs::file_time_type(std::chrono::seconds(equal_times ? 1000 : 1000 + i)));
  }
}

// Sorted so comparisons do not depend on the order the directory is listed in.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CoverPrune, KeepsTwoHundredWithTheNewFile) {
  struct Case {
    int others;
    bool equal_times;
    int removed;  // the first `removed` of f000... go
  };
  // 205 others lose 6, f000 to f005; 199 are under the 200 threshold and lose none; 200 lose one;
  // 203 with equal times lose 4 by path order; 5 lose none.
  const std::vector<Case> cases = {{205, false, 6}, {199, false, 0}, {200, false, 1}, {203, true, 4}, {5, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.others);
    TempDir dir;
    fill(dir.path(), c.others, c.equal_times);
    // The kept file is the oldest of all: it stays anyway.
    const fs::path kept = dir.path() / "new.jpg";
    testing::write_file(kept, "new");
    // One second, older than every f file, so a prune that ignored kept would remove it first.
    fs::last_write_time(kept, fs::file_time_type(std::chrono::seconds(1)));
    prune_cover_cache(dir.path(), kept);
    const auto left = names(dir.path());
    // The others not removed plus the kept file, e.g. 205 - 6 + 1 = 200.
    EXPECT_EQ(left.size(), static_cast<std::size_t>(c.others - c.removed + 1));
    EXPECT_TRUE(fs::exists(kept));
    for (int i = 0; i < c.others; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.jpg", i);
      EXPECT_EQ(fs::exists(dir.path() / name), i >= c.removed) << name;
    }
  }
}

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port() {
  // Binding port 0 (a{} is zeroed) lets the system pick a free loopback port; getsockname reads
  // it, and closing the socket leaves it with no listener.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class CoverKind : public ::testing::Test {
 protected:
  // Both spellings are set so the client goes straight to the local servers rather than to any
  // proxy from the environment.
  CoverKind() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // The fixture makes the covers folder itself; cover_answer only writes into an existing one.
    fs::create_directories(store.dir);
  }
  std::string url(const std::string& path) const { return server.origin() + path; }
  ipc::BrowseResult ask(const std::string& u) { return cover_answer(store, u); }
  // Gives a readable text for a non-error result so failing assertions still print something
  // useful.
  std::string error_of(const ipc::BrowseResult& r) {
    const auto* e = std::get_if<ipc::BrowseResult::Error>(&r.value);
    return e ? e->message : "(not an error)";
  }

  // A test certificate authority whose PEM becomes the downloads' root certificates, so the HTTPS
  // server made from it in the redirect test is accepted.
  testing::TestCa ca = testing::TestCa::make();
  HttpsServer server;  // plain HTTP
  TempDir dir;
  // Guards far beyond any wait of a loaded machine: only the stall row has a short one.
  CoverStore store{dir.path() / "covers", cover_http_settings(ca.ca_pem, 30000ms, 30000ms)};
};

TEST_F(CoverKind, StoresTheBodyOnceUnderItsNameAndReusesIt) {
  server.answer("/img/a.jpg", ScriptedAnswer{200, {{"Content-Type", "image/jpeg"}}, "JPEGBYTES"});
  const std::string u = url("/img/a.jpg");
  const fs::path want = store.dir / (sha1_hex(u) + ".jpg");
  // The first ask downloads and the second must come from the file: both give the same Cover, and
  // the server sees one request.
  for (int i = 0; i < 2; ++i) {
    const auto r = ask(u);
    ASSERT_EQ(r, (ipc::BrowseResult{ipc::BrowseResult::Cover{u, want.string()}})) << error_of(r);
  }
  EXPECT_EQ(server.count("/img/a.jpg"), 1u);
  EXPECT_EQ(testing::read_file(want), "JPEGBYTES");
  // Only the cover file remains: the temporary it was written through has been renamed away.
  EXPECT_EQ(names(store.dir), std::vector<std::string>{want.filename().string()});  // no temporary left
  // A plain download: no user agent, no authorization.
  const auto req = server.requests_to("/img/a.jpg").at(0);
  EXPECT_EQ(req.header("User-Agent"), std::nullopt);
  EXPECT_EQ(req.header("Authorization"), std::nullopt);
}

TEST_F(CoverKind, FailuresStoreNothing) {
  server.answer("/404", ScriptedAnswer{404, {}, "<html>not found</html>"});
  server.answer("/500", ScriptedAnswer{500, {}, "oops"});
  server.answer("/file", ScriptedAnswer{302, {{"Location", "file:///etc/passwd"}}, ""});
  server.answer("/stall", ScriptedAnswer{200, {}, "", true});
  // One byte over kMaxBodyBytes, which the client must refuse.
  server.answer("/big", ScriptedAnswer{200, {}, std::string(webapi::kMaxBodyBytes + 1, 'x')});
  // A copy with a 300 ms stall guard, used only for the stall row so every other row keeps the
  // long guards.
  CoverStore quick = store;
  quick.http.stall_timeout = 300ms;
  struct Case {
    std::string url;
    std::string error;  // exact, or a prefix when `prefix`
    bool prefix = false;
    bool short_guard = false;  // asked with the 300 ms stall guard
  };
  // A port with no listener, so the connection is refused at once.
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x.jpg";
  // Non-2xx answers carry the Status prefix. The client refuses a redirect to file: and any file:
  // or gopher: URL with its own text. Stall, size cap and connect failures pass the client's text
  // without a prefix.
  const std::vector<Case> cases = {
      {url("/404"), "cover download: HTTP 404"},
      {url("/500"), "cover download: HTTP 500"},
      {url("/file"), "Protocol \"file\"", true},
      {"file:///etc/passwd", "Protocol \"file\"", true},
      {"gopher://127.0.0.1/x", "Protocol \"gopher\"", true},
      {url("/stall"), "transfer stalled: nothing received for 300 ms", false, true},
      {url("/big"), "response body larger than 16777216 bytes"},
      {unreachable, "Failed to connect to 127.0.0.1 port", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string e = error_of(cover_answer(c.short_guard ? quick : store, c.url));
    if (c.prefix) {
      // rfind at position 0 returns 0 only when e starts with the expected text.
      EXPECT_EQ(e.rfind(c.error, 0), 0u) << e;
    } else {
      EXPECT_EQ(e, c.error);
    }
  }
  // No failure leaves a cover or a temporary in the folder.
  EXPECT_TRUE(names(store.dir).empty());
  // An error page is asked for again next time, never served from the cache.
  server.answer("/404", ScriptedAnswer{200, {}, "now it is there"});
  ASSERT_TRUE(std::holds_alternative<ipc::BrowseResult::Cover>(ask(url("/404")).value));
  EXPECT_EQ(server.count("/404"), 2u);
}

TEST_F(CoverKind, BodyOfExactlyTheCapIsStored) {
  // Exactly kMaxBodyBytes is stored: the cap is inclusive, while one byte more is refused above.
  server.answer("/max", ScriptedAnswer{200, {}, std::string(webapi::kMaxBodyBytes, 'y')});
  const auto r = ask(url("/max"));
  ASSERT_TRUE(std::holds_alternative<ipc::BrowseResult::Cover>(r.value)) << error_of(r);
  EXPECT_EQ(fs::file_size(cover_file_name(store.dir, url("/max"))), webapi::kMaxBodyBytes);
}

TEST_F(CoverKind, RedirectMayChangeBetweenHttpAndHttps) {
  HttpsServer secure(ca);
  secure.answer("/real.jpg", ScriptedAnswer{200, {}, "SECURE"});
  // The plain-HTTP server redirects to the HTTPS one; the cover is stored under the name of the
  // URL first asked, not the redirect target.
  server.answer("/moved", ScriptedAnswer{302, {{"Location", secure.origin() + "/real.jpg"}}, ""});
  const auto r = ask(url("/moved"));
  ASSERT_TRUE(std::holds_alternative<ipc::BrowseResult::Cover>(r.value)) << error_of(r);
  EXPECT_EQ(testing::read_file(cover_file_name(store.dir, url("/moved"))), "SECURE");
}

TEST_F(CoverKind, NoFolderAndUnwritableFolder) {
  // A default CoverStore has an empty dir, so the answer is the error and no request is made.
  CoverStore none;
  EXPECT_EQ(cover_answer(none, url("/a")), (ipc::BrowseResult{ipc::BrowseResult::Error{"no cover dir"}}));
  EXPECT_EQ(server.total(), 0u);
  server.answer("/a", ScriptedAnswer{200, {}, "A"});
  // A folder that does not exist: the download succeeds but the write fails, and the Write stage's
  // system text comes back without the cover download prefix.
  CoverStore missing{dir.path() / "gone", store.http};
  EXPECT_EQ(error_of(cover_answer(missing, url("/a"))), "No such file or directory");
}

TEST_F(CoverKind, NewCoverPrunesTheFolder) {
  // 205 old files plus the new cover make 206; the 6 oldest, f000 to f005, go, leaving 200 with
  // the new one.
  fill(store.dir, 205);
  server.answer("/n.jpg", ScriptedAnswer{200, {}, "N"});
  ASSERT_TRUE(std::holds_alternative<ipc::BrowseResult::Cover>(ask(url("/n.jpg")).value));
  const auto left = names(store.dir);
  EXPECT_EQ(left.size(), 200u);
  EXPECT_FALSE(fs::exists(store.dir / "f005.jpg"));
  EXPECT_TRUE(fs::exists(store.dir / "f006.jpg"));
  EXPECT_TRUE(fs::exists(cover_file_name(store.dir, url("/n.jpg"))));
}

}  // namespace
}  // namespace quavermix::daemon
