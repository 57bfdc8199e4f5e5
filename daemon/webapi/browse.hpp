// Browse requests answered through the Web API: one request per kind, its answer read into the
// kind's typed model and mapped to the UI's items. The home kind is delegated to the home feed;
// the cover kind belongs to the cover cache and never comes here.
#pragma once

#include <string_view>

#include "daemon/webapi/home_feed.hpp"
#include "daemon/webapi/web_api.hpp"
#include "daemon/webapi/webapi_error.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon::webapi {

// The answer to every kind but cover when there is no login.
inline constexpr std::string_view kNotConfiguredText = "Chưa cấu hình Web API (thiếu cache/webapi.json)";

// Page, search, ok or home; or the request's error. An answer that does not fit its model is
// an Api error with status 0 and the reader's message.
ApiResult<ipc::BrowseResult> browse(const ipc::BrowseKind& kind, WebApi& api, HomeCache& home);

// What a connection sends back: the result, or an error result with the display text (valid
// UTF-8); without a WebApi the not-configured text.
ipc::BrowseResult browse_answer(const ipc::BrowseKind& kind, WebApi* api, HomeCache& home);

}  // namespace quavermix::daemon::webapi
