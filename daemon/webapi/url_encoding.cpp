/*
 * Percent-encodes outside text in two ways. form_part applies form rules to each key and value,
 * which form_urlencode joins with = and &. path_segment keeps only unreserved bytes. Both write
 * their escapes through percent.
 */
#include "daemon/webapi/url_encoding.hpp"

namespace quavermix::daemon::webapi {
namespace {

bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void percent(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // Writes the high nibble and then the low nibble as upper-case hex, so '/' becomes "%2F" and a
  // space becomes "%20".
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

void form_part(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      percent(out, c);
  }
}

}  // namespace

std::string form_urlencode(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    form_part(out, k);
    out += '=';
    form_part(out, v);
  }
  return out;
}

std::string path_segment(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      percent(out, c);
  }
  // "." and ".." are unreserved yet name other resources.
  if (out == "." || out == "..") {
    // Every dot is escaped again, so ".." is sent as "%2E%2E".
    std::string dots;
    for (char c : out) percent(dots, static_cast<unsigned char>(c));
    return dots;
  }
  return out;
}

}  // namespace quavermix::daemon::webapi
