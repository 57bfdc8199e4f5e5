// The recent searches: up to 8 queries, newest first, carried between runs in a small text file
// (one query per line, no newline after the last).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace quavermix::ui {

inline constexpr std::size_t kSearchHistoryMax = 8;

// The first 8 non-empty lines of the file's text in file order ("\r\n" ends a line too); empty
// when the text is not valid UTF-8.
std::vector<std::string> parse_search_history(std::string_view text);

// parse_search_history of the file; empty when it cannot be read.
std::vector<std::string> load_search_history(const std::filesystem::path& file);

// Puts `query` first, drops any older copy of it and anything past the eighth entry.
void push_search_history(std::vector<std::string>& history, const std::string& query);

// Writes the history whole, creating the folder first. The file is replaced through a sibling
// temporary file and a rename, so a crash never leaves half a history behind.
Status save_search_history(const std::filesystem::path& file, const std::vector<std::string>& history);

}  // namespace quavermix::ui
