/*
 * Reads and rewrites the engine's bitrate preference in its prefs file. The file is taken from the
 * first folder ending in "-user" that the listing of settings/Users yields. Reading looks only at
 * the non-metered key and maps "2" to Normal and "4" to VeryHigh, with High for any other value.
 * Writing drops both keys wherever they appear and appends both again with the same number.
 */
#include "daemon/ostinar/stream_quality.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "common/files.hpp"
#include "daemon/base/ascii_text.hpp"

namespace quavermix::daemon {
namespace fs = std::filesystem;
namespace {

constexpr const char* kBitrateKey = "audio.play_bitrate_enumeration";
constexpr const char* kNonMeteredKey = "audio.play_bitrate_non_metered_enumeration";

}  // namespace

std::optional<fs::path> find_engine_prefs(const fs::path& engine_data_dir) {
  fs::path users = engine_data_dir / "settings" / "Users";
  std::error_code ec;
  fs::directory_iterator it(users, ec), end;
  // An iteration error ends the search without a result; the prefs path is returned whether or not
  // that file exists.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, "-user") == 0) return it->path() / "prefs";
  }
  return std::nullopt;
}

ipc::Quality read_stream_quality(const fs::path& engine_data_dir) {
  auto prefs = find_engine_prefs(engine_data_dir);
  if (!prefs) return ipc::Quality::High;
  auto text = read_file(*prefs);
  if (!text) return ipc::Quality::High;
  for (auto line : split_lines(*text)) {
    // rfind at position 0 is a prefix test.
    if (line.rfind(kNonMeteredKey, 0) != 0) continue;
    std::size_t eq = line.find('=', std::strlen(kNonMeteredKey));
    if (eq == std::string_view::npos) continue;
    std::string_view v = trim_ascii_space(line.substr(eq + 1));
    if (v == "2") return ipc::Quality::Normal;
    if (v == "4") return ipc::Quality::VeryHigh;
    return ipc::Quality::High;
  }
  return ipc::Quality::High;
}

Status rewrite_stream_quality(const fs::path& engine_data_dir, ipc::Quality quality) {
  auto prefs = find_engine_prefs(engine_data_dir);
  if (!prefs) return Error{"chưa đăng nhập Spotify"};
  auto read = read_file(*prefs);
  // A missing or unreadable prefs file counts as empty text, so the written file then holds only
  // the two keys.
  const std::string text = read ? std::move(*read) : std::string();
  std::string out;
  auto starts_with_key = [](std::string_view line, std::string_view key) {
    // Requires '=' right after the key, so a line such as "audio.play_bitrate_enumeration_x=1" is
    // kept.
    return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=';
  };
  for (auto line : split_lines(text)) {
    // Lines ending in CRLF are written back ending in plain '\n'.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (starts_with_key(line, kBitrateKey) || starts_with_key(line, kNonMeteredKey)) continue;
    out.append(line).push_back('\n');
  }
  // Example: VeryHigh gives n = 4, so both appended lines end in "=4"; every quality other than
  // Normal and High also maps to 4.
  int n = quality == ipc::Quality::Normal ? 2 : quality == ipc::Quality::High ? 3 : 4;
  out += std::string(kBitrateKey) + "=" + std::to_string(n) + "\n";
  out += std::string(kNonMeteredKey) + "=" + std::to_string(n) + "\n";
  return replace_file(*prefs, sibling_path(*prefs, "quavermix.tmp"), out);
}

}  // namespace quavermix::daemon
