/*
 * Builds the settings for cover fetches and runs one fetch: a new client from the settings, a GET,
 * a check for 2xx, then the body written through a temporary sibling by replace_file. Each failure
 * is tagged with its stage so callers can word it.
 */
#include "daemon/home/cover_download.hpp"

#include <atomic>
#include <utility>

#include "common/files.hpp"

namespace quavermix::daemon {

webapi::HttpSettings cover_http_settings(std::string root_certificates, std::chrono::milliseconds connect_timeout,
                                         std::chrono::milliseconds stall_timeout) {
  webapi::HttpSettings s;
  s.root_certificates = std::move(root_certificates);
  s.connect_timeout = connect_timeout;
  s.stall_timeout = stall_timeout;
  s.max_body = webapi::kMaxBodyBytes;
  // False, so a redirect may move between http and https, as the redirect test shows.
  s.same_scheme_redirects = false;
  return s;
}

Result<Done, CoverFailure> download_cover(const webapi::HttpSettings& http, const std::string& url,
                                          const std::filesystem::path& file) {
  using Stage = CoverFailure::Stage;
  auto client = webapi::HttpClient::create(http);
  if (!client) return CoverFailure{Stage::Download, client.error()};
  auto answer = client->perform(webapi::HttpRequest{"GET", url, {}, {}});
  if (!answer) return CoverFailure{Stage::Download, answer.error()};
  if (answer->status < 200 || answer->status > 299)
    return CoverFailure{Stage::Status, "HTTP " + std::to_string(answer->status)};
  // Two downloads of one cover may run at once: each has a temporary of its own.
  static std::atomic<unsigned> serial{0};
  // Each call takes its own counter value, so two concurrent writers of one cover get different
  // temporary suffixes.
  const auto tmp = sibling_path(file, "part" + std::to_string(serial.fetch_add(1)));
  if (Status written = replace_file(file, tmp, answer->body); !written)
    return CoverFailure{Stage::Write, written.error()};
  return Done{};
}

}  // namespace quavermix::daemon
