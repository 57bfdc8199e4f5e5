/*
 * Builds the ordered list of resource folder candidates and picks the first one holding a fonts
 * directory.
 */
#include "ui/platform/resources.hpp"

#include <system_error>

#include "ipc/utf8.hpp"

namespace quavermix::ui {

std::vector<std::filesystem::path> resource_candidates(const std::optional<std::string>& res_env,
                                                       const std::optional<std::filesystem::path>& exe) {
  std::vector<std::filesystem::path> out;
  if (res_env && ipc::is_valid_utf8(*res_env)) out.emplace_back(*res_env);
  // An executable path with no parent adds no executable-relative candidates.
  if (exe && exe->has_parent_path()) {
    auto dir = exe->parent_path();
    out.push_back(dir / ".." / "res");
    out.push_back(dir / "res");
  }
  out.emplace_back("res");
  out.emplace_back("package/res");
  return out;
}

std::optional<std::filesystem::path> find_resource_folder(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& c : candidates) {
    // The error_code overload makes an unreadable or missing candidate count as a miss instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(c / "fonts", ec)) return c;
  }
  return std::nullopt;
}

}  // namespace quavermix::ui
