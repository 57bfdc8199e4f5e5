// The log file a child writes its output to: appended, and moved aside to "*.log.old" once
// it has grown past 1 MiB, so the logs never fill the card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/unique_fd.hpp"

namespace quavermix::daemon {

inline constexpr std::uintmax_t kRotateAboveBytes = 1048576;

// folder/name opened for appending (created with mode 0644); an empty UniqueFd when it
// cannot be opened, and the caller then discards the output.
UniqueFd open_rotating_log(const std::filesystem::path& folder, const std::string& name);

}  // namespace quavermix::daemon
