/*
 * Reads, updates and rewrites the recent-searches list. The text is parsed line by line up to
 * kSearchHistoryMax entries. A push moves a query to the front, and saving joins the entries with
 * newlines and swaps the file in through a sibling temporary.
 */
#include "ui/app/search/search_history.hpp"

#include <algorithm>
#include <system_error>

#include "common/files.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::ui {

std::vector<std::string> parse_search_history(std::string_view text) {
  std::vector<std::string> out;
  // One invalid byte anywhere discards the whole file, not just its line.
  if (!ipc::is_valid_utf8(text)) return out;
  while (!text.empty() && out.size() < kSearchHistoryMax) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Only one trailing carriage return is stripped, so "x\r\r\ny" yields "x\r" and "y". The last
    // line, which has no newline, keeps its carriage return.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::vector<std::string> load_search_history(const std::filesystem::path& file) {
  auto text = read_file(file);
  if (!text) return {};
  return parse_search_history(*text);
}

void push_search_history(std::vector<std::string>& history, const std::string& query) {
  // Erasing every equal entry first keeps the list free of duplicates.
  std::erase(history, query);
  history.insert(history.begin(), query);
  if (history.size() > kSearchHistoryMax) history.resize(kSearchHistoryMax);
}

Status save_search_history(const std::filesystem::path& file, const std::vector<std::string>& history) {
  if (file.has_parent_path()) {
    std::error_code ec;
    // A folder that cannot be created is not reported here; the write below fails instead.
    std::filesystem::create_directories(file.parent_path(), ec);  // a failure shows at open
  }
  std::string text;
  for (std::size_t i = 0; i < history.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += history[i];
  }
  // The temporary file sits next to the target, named with the "tmp" suffix.
  if (auto saved = replace_file(file, sibling_path(file, "tmp"), text); !saved)
    return Error{"cannot replace " + file.string() + ": " + saved.error()};
  return ok_status();
}

}  // namespace quavermix::ui
