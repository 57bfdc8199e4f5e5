// The launcher's menu music. Its volume is the number after "bgmvol" in the firmware's
// settings file; while we play it is set to 0 and the old value kept in our cache folder
// until the player stops. The firmware owns that file, so only the digits of that one number
// ever change and every other byte stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quavermix::daemon {

struct MenuMusicFiles {
  std::filesystem::path settings;  // the firmware's system.json
  std::filesystem::path saved;     // cache_dir/"bgmvol.saved"
};

struct BgmSettings {
  std::string text;
  std::uint32_t volume = 0;
};

// The volume in a settings text: the digits after the first "\"bgmvol\":" and any white space.
std::optional<std::uint32_t> parse_bgmvol(std::string_view text);
// `text` with those digits replaced by `volume`; nothing when the key is absent.
std::optional<std::string> with_bgmvol(std::string_view text, std::uint32_t volume);

std::optional<BgmSettings> read_bgmvol(const std::filesystem::path& settings);
// Replaces the settings file with `text` edited to `volume`; logs and returns false on failure.
bool write_bgmvol(const std::filesystem::path& settings, std::string_view text, std::uint32_t volume);

// Saves the current volume (unless a valid saved copy exists already) and sets it to 0.
void bgm_mute(const MenuMusicFiles& files);
// Puts the saved volume back and removes the saved copy.
void bgm_restore(const MenuMusicFiles& files);

}  // namespace quavermix::daemon
