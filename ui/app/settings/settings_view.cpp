/*
 * Renders the Settings tab and decides each row's label and whether it is in effect.
 * draw_settings_content first lays all rows out unscrolled to find each row's y, derives a scroll
 * offset from the cursor's row, then walks them again with the same spacing, drawing only rows
 * inside the visible band. With no player state, only the automatic output, the sleep timer's
 * "off" and the chosen language count as current.
 */
#include "ui/app/settings/settings_view.hpp"

#include <algorithm>
#include <vector>

#include "ui/text/format_mmss.hpp"

namespace quavermix::ui {

std::string setting_label(const SettingItem& item, const std::optional<ipc::State>& state, Lang lang,
                          bool current) {
  using S = SettingItem;
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, S::OutputDevice>) {
          if (!v.id) return std::string(ui_text(lang, TextId::OutputAutomatic));
          if (state) {
            for (const auto& out : state->available_outputs) {
              if (out.id == *v.id) return out.label;
            }
          }
          // An output id missing from the state's list gets an empty label.
          return {};
        } else if constexpr (std::is_same_v<T, S::Quality>) {
          // The quality's numeric value indexes both this table and the TextIds counted from
          // QualityNormal.
          static constexpr const char* kKbps[] = {"96", "160", "320"};
          const auto q = static_cast<unsigned>(v.quality);
          return std::string(ui_text(lang, static_cast<TextId>(static_cast<unsigned>(TextId::QualityNormal) + q))) +
                 " (" + kKbps[q] + " kbps)";
        } else if constexpr (std::is_same_v<T, S::SleepTimer>) {
          std::string label = v.minutes ? std::to_string(*v.minutes) + (lang == Lang::En ? " min" : " phút")
                                        : std::string(ui_text(lang, TextId::Off));
          // Only the row the caller marks as current gets the time left appended.
          if (current && state && state->sleep_timer_secs_left) {
            label += " · " + std::string(ui_text(lang, TextId::TimeLeft)) + " " +
                     format_minutes_seconds(*state->sleep_timer_secs_left);
          }
          return label;
        } else {
          return v.lang == Lang::Vi ? "Tiếng Việt" : "English";
        }
      },
      item.value);
}

bool setting_is_current(const SettingItem& item, const std::optional<ipc::State>& state, Lang lang) {
  using S = SettingItem;
  return std::visit(
      [&](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, S::OutputDevice>) {
          // Automatic is current when no explicit device is set, or when there is no state at all.
          if (!v.id) return !state || !state->output_device;
          if (!state) return false;
          if (state->output_device == v.id) return true;
          // When ids differ, a device whose label equals the state's output name also counts as
          // current, so with no explicit device both it and Automatic can be marked.
          const auto label = setting_label(item, state, lang, false);
          return label == state->output;
        } else if constexpr (std::is_same_v<T, S::Quality>) {
          return state && state->quality == v.quality;
        } else if constexpr (std::is_same_v<T, S::SleepTimer>) {
          // With no state, only the "off" row is current.
          return state ? state->sleep_timer_minutes == v.minutes : !v.minutes;
        } else {
          return v.lang == lang;
        }
      },
      item.value);
}

namespace {

constexpr TextId kGroupTitles[] = {TextId::SettingOutput, TextId::SettingQuality, TextId::SettingSleepTimer,
                                   TextId::SettingLanguage};

// Space before a group: 20 between groups, then its title (and the note of an empty output
// group).
std::int32_t group_head(SettingGroup g, bool first, bool no_outputs) {
  // For example, the first group takes 0+36; an Output group with no outputs takes 36+30 for its
  // note, giving 66; each later group takes 20+36=56. These match the spacing of the draw loop.
  return (first ? 0 : 20) + (g == SettingGroup::Output && no_outputs ? 66 : 36);
}

}  // namespace

void draw_settings_content(Painter& p, const SettingsScreen& screen, const std::optional<ipc::State>& state) {
  auto& s = p.surface;
  const auto& t = p.theme;
  const auto items = settings_items(state);
  const bool no_outputs = !state || state->available_outputs.empty();

  std::vector<std::int32_t> row_y(items.size());
  std::int32_t y = 76;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == 0 || items[i].group() != items[i - 1].group()) y += group_head(items[i].group(), i == 0, no_outputs);
    row_y[i] = y;
    y += 52;
  }
  // The cursor's row is held at y 556 at most: a row laid out at 700 gives a start of 76-144=-68,
  // drawing it at 556. Rows at or above 556 scroll nothing.
  y = screen.cursor < items.size() ? 76 - std::max(row_y[screen.cursor] - 556, 0) : 76;

  // Rows are cut off at 608. Titles and notes need y≥56, while rows may start from 12.
  const auto visible = [](std::int32_t at, std::int32_t from) { return at >= from && at < 608; };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto group = items[i].group();
    if (i == 0 || group != items[i - 1].group()) {
      // This spacing must stay equal to group_head's, or the scroll computed from row_y misses the
      // drawn rows.
      if (i != 0) y += 20;
      if (visible(y, 56)) {
        p.fonts.draw_text(s, p.text(kGroupTitles[static_cast<unsigned>(group)]), 24, y, 18, kBold, t.text);
      }
      y += 36;
      if (group == SettingGroup::Output && no_outputs) {
        if (visible(y, 56)) p.fonts.draw_text(s, p.text(TextId::NoOtherOutputs), 24, y, 13, kRegular, t.text_muted);
        y += 30;
      }
    }
    if (visible(y, 12)) {
      const bool current = setting_is_current(items[i], state, p.lang);
      const auto label = setting_label(items[i], state, p.lang, current);
      // The cursor row gets a panel background; its label is in the accent colour only when that
      // row is also current.
      if (i == screen.cursor) {
        s.fill_round_rect(24, y, 500, 44, 8, t.panel);
        p.fonts.draw_text_fit(s, label, 40, y + 12, 16, kSemiBold, current ? t.accent : t.text, 430);
      } else if (current) {
        p.fonts.draw_text_fit(s, label, 40, y + 12, 16, kSemiBold, t.accent, 430);
      } else {
        p.fonts.draw_text_fit(s, label, 40, y + 12, 16, kRegular, t.text_secondary, 430);
      }
      if (current) s.fill_circle(496, y + 22, 6, t.accent);
    }
    y += 52;
  }

  // Shown at the top right whenever a timer is running, wherever the cursor is.
  if (state && state->sleep_timer_secs_left) {
    const std::string left =
        std::string(p.text(TextId::SettingSleepTimer)) + " " + format_minutes_seconds(*state->sleep_timer_secs_left);
    p.fonts.draw_text_right(s, left, 1256, 76, 14, kRegular, t.accent);
  }
}

}  // namespace quavermix::ui
