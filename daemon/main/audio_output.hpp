// Which ALSA device the sound server plays to and what the user sees as its name, the outputs
// offered to the UI, and the volume kept across runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ipc/messages.hpp"

namespace quavermix::daemon {

struct OutputChoice {
  std::string alsa_device;  // "default" or "hw:{card},{device}"
  std::string label;
  bool operator==(const OutputChoice&) const = default;
};

struct SoundPaths {
  std::filesystem::path dev_snd = "/dev/snd";
  std::filesystem::path asound_cards = "/proc/asound/cards";
};

// "auto" or none chooses automatically: a USB card, else the first playback node.
OutputChoice choose_output_device(const std::optional<std::string>& configured, const SoundPaths& paths);

// Entries of dev_snd named pcmC*p, in directory order.
std::vector<std::filesystem::path> list_playback_pcms(const std::filesystem::path& dev_snd);

// One output per numbered card line of the card list that has a playback node.
std::vector<ipc::AudioOutput> available_outputs(const SoundPaths& paths);

// A device path is only taken when its last component is pcmC<digits>D<digits>p; the text ends
// up in the sound server's script and in command arguments.
bool is_playback_node_name(const std::string& name);

// volume.txt: 0-100, 60 when missing or unreadable.
std::uint8_t read_saved_volume(const std::filesystem::path& cache_dir);
// Replaced atomically; a failure is ignored (the next change writes it again).
void save_volume(const std::filesystem::path& cache_dir, std::uint64_t volume);

}  // namespace quavermix::daemon
