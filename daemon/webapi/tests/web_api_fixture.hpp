// A WebApi against the local HTTPS server, with a login file in a temporary cache folder and a
// clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>

#include "daemon/webapi/web_api.hpp"
#include "testing/https-server/https_server.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon::webapi {

inline const char* kLogin = R"({"client_id":"cid","refresh_token":"rt-old","scope":"s","obtained_at":5})";

class WebApiFixture : public ::testing::Test {
 protected:
  WebApiFixture() {
    // The client honours the proxy variables; the local server must be reached directly.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    testing::write_file(dir.path() / "webapi.json", kLogin);
  }

  WebApiOptions options() {
    WebApiOptions o;
    o.endpoints = {server.origin() + "/v1", server.origin() + "/api/token"};
    o.root_certificates = ca.ca_pem;
    // Guards far beyond any wait of a loaded machine: a test of the guard sets its own.
    o.connect_timeout = std::chrono::milliseconds(30000);
    o.stall_timeout = std::chrono::milliseconds(30000);
    o.now = [this] { return now; };
    return o;
  }
  std::shared_ptr<WebApi> open() { return open_with(options()); }
  std::shared_ptr<WebApi> open_with(WebApiOptions o) {
    auto api = WebApi::open(dir.path(), std::move(o));
    EXPECT_TRUE(api.ok()) << (api.ok() ? "" : api.error());
    return api.ok() ? api.value() : nullptr;
  }
  void token_answer(const std::string& access, std::uint64_t expires_in = 3600, const char* refresh = nullptr) {
    std::string body = R"({"access_token":")" + access + R"(","expires_in":)" + std::to_string(expires_in);
    if (refresh) body += std::string(R"(,"refresh_token":")") + refresh + "\"";
    server.answer("/api/token", testing::ScriptedAnswer::json(body + "}"));
  }
  // Answers `path` under /v1 with a JSON body.
  void api_answer(const std::string& path, std::string body, unsigned status = 200) {
    server.answer("/v1" + path, testing::ScriptedAnswer::json(std::move(body), status));
  }

  testing::TestCa ca = testing::TestCa::make();
  testing::HttpsServer server{ca};
  testing::TempDir dir;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
};

}  // namespace quavermix::daemon::webapi
