// The home feed: the user's name and up to eleven sections of recommendations built from seven
// Web API requests made together and up to eight album requests for the favourite artists.
// It never fails: a failed request only empties the sections built from it or adds a note.
#pragma once

#include <string_view>

#include "daemon/webapi/home_cache.hpp"
#include "daemon/webapi/web_api.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon::webapi {

inline constexpr std::string_view kReloginNote = "Cần đăng nhập lại Web API (tools/pkce-auth) để xem mục này";

// The cached feed unless `refresh` or it is too old; else a new feed, which is then cached.
ipc::HomeFeed home_feed(WebApi& api, HomeCache& cache, bool refresh);

}  // namespace quavermix::daemon::webapi
