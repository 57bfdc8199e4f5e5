// The cover browse kind, for every connection with or without a Web API login: the file of an
// image URL in the covers folder, downloaded once; later asks are answered from the file.
// Blocking: the connection runs it on the blocking pool.
#pragma once

#include <optional>
#include <string>

#include "daemon/home/cover_download.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

// The answer that needs no download: "no cover dir", or the cover already in the folder.
// Only a look at the folder, so a connection gives it at once.
std::optional<ipc::BrowseResult> cached_cover_answer(const CoverStore& store, const std::string& url);

// BrowseResult::Cover with the file's path, or BrowseResult::Error: "no cover dir", the
// client's or the system's text, or "cover download: HTTP {status}".
ipc::BrowseResult cover_answer(const CoverStore& store, const std::string& url);

}  // namespace quavermix::daemon
