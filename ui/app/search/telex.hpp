// Telex composition of Vietnamese letters on the on-screen keyboard: a second key changes the
// letter just typed (aa → â, ow → ơ, dd → đ, …) and the tone keys z f s r x j put or replace a
// tone mark on the vowel just typed. Only the last character is ever changed.
#pragma once

#include <string>

namespace quavermix::ui {

// Types the lower-case letter (or space) `c` at the end of `query`, composing by Telex when
// `telex` is on.
void type_letter(std::string& query, char c, bool telex);

// Removes the last character (one Unicode scalar value, so a composed letter counts as one).
void remove_last_char(std::string& query);

}  // namespace quavermix::ui
