/*
 * Tests output device choice, output listing and the saved volume against a temporary folder that
 * holds device nodes and a card list. Each test fills the folder as far as it needs.
 */
#include <gtest/gtest.h>

#include "daemon/main/audio_output.hpp"
#include "testing/support/process.hpp"

namespace quavermix::daemon {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class AudioOutput : public ::testing::Test {
 protected:
  // Creates the device folder if needed, then one empty file per name, so a node exists by its
  // name alone.
  void nodes(std::initializer_list<const char*> names) {
    fs::create_directories(paths_.dev_snd);
    for (auto n : names) write_file(paths_.dev_snd / n, "");
  }
  testing::TempDir dir_;
  // Both paths lie under the temporary folder; the card list file exists only after a test writes
  // kCards.
  SoundPaths paths_{dir_.path() / "snd", dir_.path() / "cards"};
};

constexpr const char* kCards =
    " 0 [Codec          ]: sun50iw10-codec - audiocodec\n"
    "                      audiocodec\n"
    " 1 [Device         ]: USB-Audio - USB Audio Device\n"
    "                      Generic USB Audio Device at usb-1.1, full speed\n";

TEST_F(AudioOutput, ConfiguredChoice) {
  struct Case {
    std::optional<std::string> configured;
    OutputChoice want;
  } cases[] = {
      {"/dev/snd/pcmC1D0p", {"hw:1,0", "/dev/snd/pcmC1D0p"}},
      {"/dev/snd/pcmC0D0p", {"default", "/dev/snd/pcmC0D0p"}},
      {"/dev/snd/pcmC2D3p", {"hw:2,3", "/dev/snd/pcmC2D3p"}},
      {"/dev/snd/pcmC1D0c", {"default", "Loa"}},
      {"hw:1,0", {"default", "Loa"}},
      {"", {"default", "Loa"}},
      {"/dev/snd/pcmCxD0p", {"default", "Loa"}},
      {"/dev/snd/pcmC1 D0p", {"default", "Loa"}},
      {"/dev/snd/pcmC1D0p\n", {"default", "Loa"}},
      {"auto", {"default", "Loa"}},
      {std::nullopt, {"default", "Loa"}},
  };
  // Only a path of the form /dev/snd/pcmC<card>D<device>p maps to hw:<card>,<device>. Card 0 keeps
  // its path but uses default. Capture nodes, bare hw names, stray spaces or newlines, non-digits,
  // empty text, auto and no value all give the default pair.
  for (const auto& c : cases) EXPECT_EQ(choose_output_device(c.configured, paths_), c.want) << c.configured.value_or("none");
}

TEST_F(AudioOutput, AutomaticChoice) {
  // Playback nodes only on card 0 and no card list: the automatic choice stays on default.
  nodes({"pcmC0D1p", "pcmC0D0p", "pcmC0D0c"});
  EXPECT_EQ(choose_output_device(std::nullopt, paths_), (OutputChoice{"default", "Loa"}));
  write_file(paths_.asound_cards, kCards);
  nodes({"pcmC1D0p"});
  // With the card list present and a playback node on card 1, auto picks hw:1,0.
  EXPECT_EQ(choose_output_device("auto", paths_), (OutputChoice{"hw:1,0", "DAC USB"}));
}

TEST_F(AudioOutput, AvailableOutputs) {
  EXPECT_TRUE(available_outputs(paths_).empty());
  write_file(paths_.asound_cards, kCards);
  nodes({"pcmC0D0p"});
  auto outs = available_outputs(paths_);
  ASSERT_EQ(outs.size(), 1u);
  // Each output pairs the node path with text from its card list line; only card 0 has a playback
  // node yet, so there is one entry.
  EXPECT_EQ(outs[0], (ipc::AudioOutput{(paths_.dev_snd / "pcmC0D0p").string(), "0 [Codec"}));
  nodes({"pcmC1D0p"});
  EXPECT_EQ(available_outputs(paths_).size(), 2u);
}

TEST_F(AudioOutput, SavedVolume) {
  struct Case {
    const char* text;
    std::uint8_t want;
  } cases[] = {{"  85\n", 85}, {"300", 60}, {"150", 100}, {"+7", 7}, {"-5", 60}, {"", 60}, {"0085", 85}, {"x", 60}};
  for (const auto& c : cases) {
    write_file(dir_.path() / "volume.txt", c.text);
    EXPECT_EQ(read_saved_volume(dir_.path()), c.want) << c.text;
  }
  fs::remove(dir_.path() / "volume.txt");
  // A missing file also reads as 60.
  EXPECT_EQ(read_saved_volume(dir_.path()), 60);
  save_volume(dir_.path(), 130);
  EXPECT_EQ(read_file(dir_.path() / "volume.txt"), "130");
  // save_volume writes the number as given, with no bound applied.
  save_volume(dir_.path(), 18446744073709551615u);
  EXPECT_EQ(read_file(dir_.path() / "volume.txt"), "18446744073709551615");
}

TEST_F(AudioOutput, FailedVolumeSaveKeepsTheOldFile) {
  write_file(dir_.path() / "volume.txt", "85");
  // The temporary cannot be made: a folder stands in its place.
  fs::create_directories(dir_.path() / "volume.txt.tmp" / "x");
  save_volume(dir_.path(), 130);
  // A save that cannot write its temporary leaves the existing file untouched.
  EXPECT_EQ(read_file(dir_.path() / "volume.txt"), "85");
}

}  // namespace
}  // namespace quavermix::daemon
