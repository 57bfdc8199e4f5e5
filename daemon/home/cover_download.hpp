// One cover download: GET the image URL with a fresh client of its own (no user agent, no
// authorization) and store a 2xx body under its cover name. The body goes to a temporary name
// in the covers folder first and is renamed into place, so a reader never sees half a file and
// an interrupted download is never taken for a cover. Blocking: run it on the blocking pool.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "common/result.hpp"
#include "daemon/webapi/http_client.hpp"

namespace quavermix::daemon {

// Where covers go and how they are fetched; one value for the run, copied into every job.
struct CoverStore {
  std::filesystem::path dir;  // empty: no covers folder
  webapi::HttpSettings http;  // of every download
};

// The download set-up: the Web API client's time-outs and root certificates, no user agent,
// http or https on every hop, at most webapi::kMaxBodyBytes.
webapi::HttpSettings cover_http_settings(std::string root_certificates, std::chrono::milliseconds connect_timeout,
                                         std::chrono::milliseconds stall_timeout);

struct CoverFailure {
  enum class Stage {
    Download,  // the client's error text
    Status,    // "HTTP {status}": an answer outside 2xx, never stored
    Write,     // the system's error text
  };
  Stage stage;
  std::string text;
};

Result<Done, CoverFailure> download_cover(const webapi::HttpSettings& http, const std::string& url,
                                          const std::filesystem::path& file);

}  // namespace quavermix::daemon
