#include "daemon/main/audio_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_ascii_space(s[b])) ++b;
  while (e > b && is_ascii_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string first_word(std::string_view line) {
  std::size_t b = 0;
  while (b < line.size() && is_ascii_space(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !is_ascii_space(line[e])) ++e;
  return std::string(line.substr(b, e - b));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hw:{card},{device}" from a node name, "hw:0,0" as "default".
std::optional<std::string> alsa_name_for(const fs::path& node) {
  std::string name = node.filename().string();
  if (!is_playback_node_name(name)) return std::nullopt;
  std::string mid = name.substr(4, name.size() - 5);
  std::size_t d = mid.find('D');
  std::string alsa = "hw:" + mid.substr(0, d) + "," + mid.substr(d + 1);
  return alsa == "hw:0,0" ? "default" : alsa;
}

constexpr const char* kBitrateKey = "audio.play_bitrate_enumeration";
constexpr const char* kNonMeteredKey = "audio.play_bitrate_non_metered_enumeration";

}  // namespace

bool is_playback_node_name(const std::string& name) {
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
    if (auto cards = read_text(paths.asound_cards)) {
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
      std::sort(pcms.begin(), pcms.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
      if (!pcms.empty()) {
        path = pcms.front();
        label = "Loa";
      }
    }
  }
  if (!path) return fallback;
  auto alsa = alsa_name_for(*path);
  if (!alsa) return fallback;
  return {*alsa, label};
}

std::vector<ipc::AudioOutput> available_outputs(const SoundPaths& paths) {
  std::vector<ipc::AudioOutput> out;
  auto cards = read_text(paths.asound_cards);
  if (!cards) return out;
  for (auto line : split_lines(*cards)) {
    std::string n = first_word(line);
    if (!all_digits(n)) continue;
    fs::path node = paths.dev_snd / ("pcmC" + n + "D0p");
    if (!path_exists(node)) continue;
    std::string_view head = line.substr(0, line.find(']'));
    head = head.substr(0, head.find('-'));
    std::string label = trim(head);
    out.push_back({ipc::to_valid_utf8(node.string()), label.empty() ? "Card" : ipc::to_valid_utf8(label)});
  }
  return out;
}

std::uint8_t read_saved_volume(const fs::path& cache_dir) {
  auto text = read_text(cache_dir / "volume.txt");
  if (!text) return 60;
  std::string t = trim(*text);
  std::string_view digits(t);
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (!all_digits(digits)) return 60;
  unsigned v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 255) return 60;
  }
  return static_cast<std::uint8_t>(std::min(v, 100u));
}

void save_volume(const fs::path& cache_dir, std::uint64_t volume) {
  std::ofstream out(cache_dir / "volume.txt", std::ios::binary | std::ios::trunc);
  out << volume;
}

std::optional<fs::path> find_engine_prefs(const fs::path& engine_data_dir) {
  fs::path users = engine_data_dir / "settings" / "Users";
  std::error_code ec;
  fs::directory_iterator it(users, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, "-user") == 0) return it->path() / "prefs";
  }
  return std::nullopt;
}

ipc::Quality read_stream_quality(const fs::path& engine_data_dir) {
  auto prefs = find_engine_prefs(engine_data_dir);
  if (!prefs) return ipc::Quality::High;
  auto text = read_text(*prefs);
  if (!text) return ipc::Quality::High;
  for (auto line : split_lines(*text)) {
    if (line.rfind(kNonMeteredKey, 0) != 0) continue;
    std::size_t eq = line.find('=', std::strlen(kNonMeteredKey));
    if (eq == std::string_view::npos) continue;
    std::string v = trim(line.substr(eq + 1));
    if (v == "2") return ipc::Quality::Normal;
    if (v == "4") return ipc::Quality::VeryHigh;
    return ipc::Quality::High;
  }
  return ipc::Quality::High;
}

Status rewrite_stream_quality(const fs::path& engine_data_dir, ipc::Quality quality) {
  auto prefs = find_engine_prefs(engine_data_dir);
  if (!prefs) return Error{"chưa đăng nhập Spotify"};
  std::string text = read_text(*prefs).value_or("");
  std::string out;
  auto starts_with_key = [](std::string_view line, std::string_view key) {
    return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=';
  };
  for (auto line : split_lines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (starts_with_key(line, kBitrateKey) || starts_with_key(line, kNonMeteredKey)) continue;
    out.append(line).push_back('\n');
  }
  int n = quality == ipc::Quality::Normal ? 2 : quality == ipc::Quality::High ? 3 : 4;
  out += std::string(kBitrateKey) + "=" + std::to_string(n) + "\n";
  out += std::string(kNonMeteredKey) + "=" + std::to_string(n) + "\n";

  // Through a sibling temporary and a rename: a failed write must never truncate the engine's
  // own preferences.
  fs::path tmp = *prefs;
  tmp += ".quavermix.tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Error{std::strerror(errno)};
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t w = ::write(fd, out.data() + done, out.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return Error{err};
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), prefs->c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return Error{err};
  }
  return ok_status();
}

}  // namespace quavermix::daemon
