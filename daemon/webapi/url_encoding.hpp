// Percent-encoding for the two places outside text enters a request: query and form pairs
// (application/x-www-form-urlencoded) and ids placed into a path as one segment.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavermix::daemon::webapi {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// "k=v&k2=v2" in list order: letters, digits and "*-._" stay, a space is "+", every other
// byte "%XX".
std::string form_urlencode(const QueryPairs& pairs);

// Every byte but the unreserved ones (letters, digits, "-._~") as "%XX", so "/", "?", "#" and
// ".." cannot change which resource is asked for.
std::string path_segment(std::string_view text);

}  // namespace quavermix::daemon::webapi
