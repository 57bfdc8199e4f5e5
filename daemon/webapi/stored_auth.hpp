// The stored Web API login "webapi.json": made by the outside login tool, read once at start-up
// and rewritten by the daemon only when the service hands out a new refresh token (and again,
// until a write succeeds, when that write failed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quavermix::daemon::webapi {

struct StoredAuth {
  std::string client_id;
  std::string refresh_token;
  std::string scope;
  std::uint64_t obtained_at = 0;
  bool operator==(const StoredAuth&) const = default;
};

// An object (client_id and refresh_token required) or an array of the four values. The error
// never quotes the file's content.
Result<StoredAuth> parse_stored_auth(std::string_view text);

// The four keys in order, two-space indentation, no trailing newline.
std::string stored_auth_text(const StoredAuth& auth);

// Replaces the file atomically (temporary file in the same folder, synced, renamed), keeping
// its mode; a new file is made readable by its owner only.
Status save_stored_auth(const std::filesystem::path& path, const StoredAuth& auth);

}  // namespace quavermix::daemon::webapi
