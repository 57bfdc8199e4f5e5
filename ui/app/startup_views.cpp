// The start-up screen (no player state yet) and the connect screen (the player is not ready:
// the phone has to pick this device first).
#include <cmath>
#include <string>

#include "ui/app/screens.hpp"

namespace quavermix::ui {
namespace {

constexpr std::string_view kEllipsis = "…";

// Strips every trailing "…" so the animated dots can replace it, e.g. "Starting……" becomes
// "Starting".
std::string without_trailing_ellipsis(std::string_view text) {
  while (text.ends_with(kEllipsis)) text.remove_suffix(kEllipsis.size());
  return std::string(text);
}

// A drawn phone on the right side, with the device name highlighted as the entry to pick.
void draw_phone(Painter& p, const std::string& device) {
  auto& s = p.surface;
  const auto& t = p.theme;
  s.fill_round_rect(940, 100, 260, 500, 32, t.raised);
  s.fill_round_rect(942, 102, 256, 496, 30, t.footer);
  p.fonts.draw_text_centred(s, "Spotify", 1070, 128, 15, kBold, t.text);
  s.fill_rect(956, 160, 228, 1, t.raised);
  p.fonts.draw_text(s, kEllipsis, 966, 180, 14, kRegular, t.text_secondary);
  s.fill_round_rect(956, 220, 228, 44, 8, t.accent);
  s.fill_round_rect(958, 222, 224, 40, 6, t.footer);
  p.fonts.draw_text_fit(s, device, 970, 232, 14, kSemiBold, t.accent, 200);
}

}  // namespace

void draw_startup_content(Painter& p, std::int64_t elapsed_ms) {
  // Negative times clamp to 0. The count rises by one every 400 ms and wraps through 0 to 3, e.g.
  // 1300 ms gives 3 dots and 1700 ms gives 0.
  const auto dots = static_cast<std::size_t>((elapsed_ms > 0 ? elapsed_ms : 0) / 400 % 4);
  const std::string title = without_trailing_ellipsis(p.text(TextId::StartingPlayer)) + std::string(dots, '.');
  p.fonts.draw_text_centred(p.surface, title, 640, 300, 28, kBold, p.theme.text);
  p.fonts.draw_text_centred(p.surface, p.text(TextId::StartingHint), 640, 350, 15, kRegular, p.theme.text_secondary);
}

void draw_connect_content(Painter& p, const ipc::State& state, std::int64_t elapsed_ms) {
  auto& s = p.surface;
  const auto& t = p.theme;
  p.fonts.draw_text(s, p.text(TextId::ConnectTitle), 80, 130, 36, kBold, t.text);
  std::int32_t y = 190;
  // Intro lines wrap to 560 px, with 26 px between lines.
  for (const auto& line : p.fonts.wrap_words(p.text(TextId::ConnectIntro), 560)) {
    p.fonts.draw_text(s, line, 80, y, 17, kRegular, t.text_secondary);
    y += 26;
  }
  y += 28;

  // The third step quotes the device name the phone will list.
  const std::string steps[] = {
      std::string(p.text(TextId::ConnectStepOpenApp)),
      std::string(p.text(TextId::ConnectStepPlaySong)),
      std::string(p.text(TextId::ConnectStepPickDevice)) + " “" + state.device_name + "”",
  };
  // Each step takes 46 px: its number sits centred in an accent circle and its text goes to the
  // right.
  for (std::size_t k = 0; k < 3; ++k, y += 46) {
    s.fill_circle(96, y + 16, 16, t.accent);
    p.fonts.draw_text_centred(s, std::to_string(k + 1), 96, y + 6, 15, kBold, t.black);
    p.fonts.draw_text(s, steps[k], 126, y + 4, 17, kRegular, t.text);
  }

  // The status box, with a dot going round its ring about once every 1.26 s.
  s.fill_round_rect(80, y + 20, 560, 76, 8, t.panel);
  // A raised circle of radius 14 with a panel circle of 11 over it leaves a 3 px ring; the dot's
  // 12.5 px offset runs along its middle.
  s.fill_circle(114, y + 58, 14, t.raised);
  s.fill_circle(114, y + 58, 11, t.panel);
  const float a = 5.0f * static_cast<float>(elapsed_ms) / 1000.0f;
  s.fill_circle(114 + static_cast<std::int32_t>(12.5f * std::cos(a)), y + 58 + static_cast<std::int32_t>(12.5f * std::sin(a)),
                3, t.accent);
  // The Connecting phase shows the Spotify connection text; every other phase shows the wait for
  // the phone.
  const auto status = state.phase == ipc::Phase::Connecting ? TextId::ConnectingSpotify : TextId::WaitingForPhone;
  p.fonts.draw_text(s, p.text(status), 144, y + 34, 16, kSemiBold, t.text);
  p.fonts.draw_text_fit(s, std::string(p.text(TextId::DeviceName)) + ": " + state.device_name, 144, y + 60, 14,
                        kRegular, t.text_secondary, 480);
  // The optional message goes below the status box.
  if (state.message) p.fonts.draw_text_fit(s, *state.message, 80, y + 112, 14, kRegular, t.text_secondary, 560);

  // Drawn last, independent of the text column's height.
  draw_phone(p, state.device_name);
}

}  // namespace quavermix::ui
