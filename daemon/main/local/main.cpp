// quavermixd-local: the real daemon for system tests, whose Web API is a local server. The base
// endpoint, the token endpoint and a PEM root-certificate file come from QUAVERMIX_TEST_API_BASE,
// QUAVERMIX_TEST_TOKEN_URL and QUAVERMIX_TEST_CA_FILE. Built with the tests, never installed; the
// shipped quavermixd reads none of these.
#include <cstdlib>
#include <string>

#include "common/files.hpp"
#include "daemon/main/daemon_main.hpp"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  quavermix::daemon::webapi::WebApiOptions web_api;
  web_api.endpoints = {env("QUAVERMIX_TEST_API_BASE"), env("QUAVERMIX_TEST_TOKEN_URL")};
  if (auto pem = quavermix::read_file(env("QUAVERMIX_TEST_CA_FILE"))) web_api.root_certificates = std::move(*pem);
  return quavermix::daemon::daemon_main(argc, argv, std::move(web_api));
}
