/*
 * Picks the ALSA playback device from the /dev/snd nodes and the kernel's card list, lists the
 * outputs offered to the UI, and reads and writes the saved volume. choose_output_device takes a
 * configured path; otherwise it takes the first USB-Audio card with a pcmC{n}D0p node, else the
 * first playback node in path order. It turns the chosen node into an ALSA name through
 * alsa_name_for, which accepts only names that pass is_playback_node_name. Card-list lines are
 * matched to nodes by their first word, taken as the card number.
 */
#include "daemon/main/audio_output.hpp"

#include <algorithm>
#include <system_error>

#include "common/files.hpp"
#include "daemon/base/ascii_text.hpp"
#include "daemon/base/path_exists.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace fs = std::filesystem;
namespace {

// Skips leading ASCII spaces and returns the run up to the next space; on a card-list line such as
// " 1 [Dac ]: USB-Audio" that is "1". Empty or all-space input gives "".
std::string first_word(std::string_view line) {
  std::size_t b = 0;
  while (b < line.size() && is_ascii_space(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !is_ascii_space(line[e])) ++e;
  return std::string(line.substr(b, e - b));
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hw:{card},{device}" from a node name, "hw:0,0" as "default".
std::optional<std::string> alsa_name_for(const fs::path& node) {
  std::string name = node.filename().string();
  if (!is_playback_node_name(name)) return std::nullopt;
  // Drops the "pcmC" prefix and the trailing "p": "pcmC1D3p" gives "1D3", which d splits into card
  // "1" and device "3", so the result is "hw:1,3".
  std::string mid = name.substr(4, name.size() - 5);
  std::size_t d = mid.find('D');
  std::string alsa = "hw:" + mid.substr(0, d) + "," + mid.substr(d + 1);
  return alsa == "hw:0,0" ? "default" : alsa;
}

}  // namespace

bool is_playback_node_name(const std::string& name) {
  // The length check keeps the substr below in range; shorter names with empty parts are then
  // rejected by all_digits, e.g. "pcmC0Dp" passes the length check but its empty device part
  // fails.
  if (name.size() < 7 || name.rfind("pcmC", 0) != 0 || name.back() != 'p') return false;
  std::string_view mid(name);
  mid = mid.substr(4, mid.size() - 5);
  std::size_t d = mid.find('D');
  if (d == std::string_view::npos) return false;
  return all_digits(mid.substr(0, d)) && all_digits(mid.substr(d + 1));
}

std::vector<fs::path> list_playback_pcms(const fs::path& dev_snd) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dev_snd, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!ipc::is_valid_utf8(name)) continue;
    // Only a prefix and suffix check here; the strict name check is applied later, when
    // alsa_name_for refuses a node it does not accept.
    if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') out.push_back(it->path());
  }
  return out;
}

OutputChoice choose_output_device(const std::optional<std::string>& configured, const SoundPaths& paths) {
  const OutputChoice fallback{"default", "Loa"};
  std::optional<fs::path> path;
  std::string label;
  if (configured && *configured != "auto") {
    path = fs::path(*configured);
    label = *configured;
  } else {
    if (auto cards = read_file(paths.asound_cards)) {
      for (auto line : split_lines(*cards)) {
        if (line.find("USB-Audio") == std::string_view::npos) continue;
        fs::path node = paths.dev_snd / ("pcmC" + first_word(line) + "D0p");
        if (path_exists(node)) {
          path = node;
          label = "DAC USB";
          break;
        }
      }
    }
    if (!path) {
      auto pcms = list_playback_pcms(paths.dev_snd);
      // Sorted by raw path text so the pick does not depend on directory order; this is byte
      // order, so pcmC10D0p sorts before pcmC2D0p.
      std::sort(pcms.begin(), pcms.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
      if (!pcms.empty()) {
        path = pcms.front();
        label = "Loa";
      }
    }
  }
  if (!path) return fallback;
  auto alsa = alsa_name_for(*path);
  // A configured path whose last component is not a strict playback node name also falls back to
  // "default" with the generic label.
  if (!alsa) return fallback;
  return {*alsa, label};
}

std::vector<ipc::AudioOutput> available_outputs(const SoundPaths& paths) {
  std::vector<ipc::AudioOutput> out;
  auto cards = read_file(paths.asound_cards);
  if (!cards) return out;
  for (auto line : split_lines(*cards)) {
    std::string n = first_word(line);
    if (!all_digits(n)) continue;
    fs::path node = paths.dev_snd / ("pcmC" + n + "D0p");
    if (!path_exists(node)) continue;
    // The label is the line's text before ']', cut again at its first '-' and ASCII-trimmed; an
    // empty result is shown as "Card".
    std::string_view head = line.substr(0, line.find(']'));
    head = head.substr(0, head.find('-'));
    std::string label(trim_ascii_space(head));
    out.push_back({ipc::to_valid_utf8(node.string()), label.empty() ? "Card" : ipc::to_valid_utf8(label)});
  }
  return out;
}

std::uint8_t read_saved_volume(const fs::path& cache_dir) {
  auto text = read_file(cache_dir / "volume.txt");
  if (!text) return 60;
  std::string_view digits = trim_ascii_space(*text);
  // A leading '+' is accepted, as in "+75". The digit loop stops once the value passes 255, so a
  // long number cannot overflow. Values from 101 to 255 are clamped to 100, while 256 and above
  // give 60.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (!all_digits(digits)) return 60;
  unsigned v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 255) return 60;
  }
  return static_cast<std::uint8_t>(std::min(v, 100u));
}

// The value is written as decimal text with no clamping here; read_saved_volume clamps it on the
// way back in.
void save_volume(const fs::path& cache_dir, std::uint64_t volume) {
  fs::path file = cache_dir / "volume.txt";
  (void)replace_file(file, sibling_path(file, "tmp"), std::to_string(volume));
}

}  // namespace quavermix::daemon
