// The engine's stream quality, kept in the engine's own preferences file
// (<data>/settings/Users/<name>-user/prefs) as two bitrate keys. The file exists once a user
// has logged in; a changed quality takes effect when the engine is started again.
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

std::optional<std::filesystem::path> find_engine_prefs(const std::filesystem::path& engine_data_dir);
// High when there is no preferences file or no known value in it.
ipc::Quality read_stream_quality(const std::filesystem::path& engine_data_dir);
// Rewrites the two bitrate keys and keeps every other line; "chưa đăng nhập Spotify" when
// there is no user folder yet. The file is replaced atomically: a failure leaves it as it was.
Status rewrite_stream_quality(const std::filesystem::path& engine_data_dir, ipc::Quality quality);

}  // namespace quavermix::daemon
