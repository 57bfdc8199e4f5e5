/*
 * Reads and edits the menu music volume inside the settings text. It finds the digit run after the
 * first "\"bgmvol\":" and splices new digits into that run, so every other byte survives. bgm_mute
 * writes the current volume to a separate saved file before setting 0, and bgm_restore writes that
 * number back and then deletes the file. The saved file is the state shared by the two: mute keeps
 * a valid existing copy, and restore consumes it. Both settings and saved file are written through
 * replace_file with a sibling temporary path.
 */
#include "daemon/bgm/menu_music.hpp"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "common/files.hpp"
#include "daemon/base/log.hpp"

namespace quavermix::daemon {
namespace {

// The colon belongs to the key, so a space between the key and the colon means no match.
constexpr std::string_view kKey = "\"bgmvol\":";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the digit run of the volume lies in `text`.
struct DigitRun {
  // A half-open range [begin, end). begin equals end when no digit follows the key.
  std::size_t begin = 0, end = 0;
};
// White space after the key is skipped, and the run may be empty; for "\"bgmvol\":\"35\"" it is
// empty at the quote.
std::optional<DigitRun> find_digits(std::string_view text) {
  std::size_t at = text.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + kKey.size();
  while (i < text.size() && is_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && is_digit(text[j])) ++j;
  return DigitRun{i, j};
}

// Rejects an empty run, values above 4294967295 (from_chars reports them out of range) and
// trailing characters.
std::optional<std::uint32_t> parse_u32(std::string_view digits) {
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// The saved copy: one decimal number, surrounding white space allowed. Anything else (a file
// cut short, garbage) is no saved copy at all.
std::optional<std::uint32_t> read_saved(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  // One leading '+' is accepted. It is stripped here because from_chars does not take a sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Anything other than a digit after the optional '+' means there is no saved copy, for example
  // "x1" or "".
  if (s.empty() || !is_digit(s.front())) return std::nullopt;
  return parse_u32(s);
}

}  // namespace

std::optional<std::uint32_t> parse_bgmvol(std::string_view text) {
  auto run = find_digits(text);
  if (!run) return std::nullopt;
  // A missing key gives nothing. An empty or overflowing run also gives nothing, through
  // parse_u32.
  return parse_u32(text.substr(run->begin, run->end - run->begin));
}

// Unlike parse_bgmvol, this also edits when the run is empty or too large. With volume 0,
// "\"bgmvol\":\"35\"" becomes "\"bgmvol\":0\"35\"".
std::optional<std::string> with_bgmvol(std::string_view text, std::uint32_t volume) {
  auto run = find_digits(text);
  if (!run) return std::nullopt;
  std::string out(text.substr(0, run->begin));
  out += std::to_string(volume);
  out += text.substr(run->end);
  return out;
}

std::optional<BgmSettings> read_bgmvol(const std::filesystem::path& settings) {
  auto text = read_file(settings);
  if (!text) return std::nullopt;
  auto volume = parse_bgmvol(*text);
  if (!volume) return std::nullopt;
  // Keeps the whole text, so a later write edits exactly what was read.
  return BgmSettings{std::move(*text), *volume};
}

bool write_bgmvol(const std::filesystem::path& settings, std::string_view text, std::uint32_t volume) {
  auto edited = with_bgmvol(text, volume);
  if (!edited) return false;
  // The temporary is a sibling path built with "quavermix". On failure its error is logged and
  // false is returned.
  auto done = replace_file(settings, sibling_path(settings, "quavermix"), *edited);
  if (!done) {
    log::bgm().warn("bgm: cannot write {}: {}", settings.string(), done.error());
    return false;
  }
  return true;
}

void bgm_mute(const MenuMusicFiles& files) {
  auto current = read_bgmvol(files.settings);
  // Nothing to do when the settings cannot be read, have no volume that parses, or are already 0.
  if (!current || current->volume == 0) return;
  // Without a copy we can read back, muting could silence the menu for good.
  if (!read_saved(files.saved)) {
    // A valid saved copy that already exists is kept. A later mute after the user changed the
    // volume therefore still remembers the first value.
    auto saved = replace_file(files.saved, sibling_path(files.saved, "tmp"), std::to_string(current->volume));
    // If saving fails, mute stops before 0 is written.
    if (!saved) {
      log::bgm().warn("bgm: cannot save {}: {}", files.saved.string(), saved.error());
      return;
    }
  }
  if (write_bgmvol(files.settings, current->text, 0))
    log::bgm().info("bgm: menu music muted (was {})", current->volume);
}

void bgm_restore(const MenuMusicFiles& files) {
  auto saved = read_saved(files.saved);
  // A missing or unparsable saved copy leaves both the settings and the saved file untouched.
  if (!saved) return;
  auto current = read_bgmvol(files.settings);
  if (!current) return;
  // The saved copy is removed only after the write succeeded, so a failed restore can run again
  // later.
  if (!write_bgmvol(files.settings, current->text, *saved)) return;
  log::bgm().info("bgm: menu music restored to {}", *saved);
  // Removal errors are swallowed by the error_code overload.
  std::error_code ec;
  std::filesystem::remove(files.saved, ec);
}

}  // namespace quavermix::daemon
