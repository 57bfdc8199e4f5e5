// Where the UI's resource folder (the one holding "fonts") is looked for, in order: the
// QUAVERMIX_RES value, "../res" and "res" beside the executable, then "res" and "package/res"
// in the working directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quavermix::ui {

// `res_env` is the raw QUAVERMIX_RES value (used only when valid UTF-8, also when empty);
// `exe` the target of /proc/self/exe when it could be read.
std::vector<std::filesystem::path> resource_candidates(const std::optional<std::string>& res_env,
                                                       const std::optional<std::filesystem::path>& exe);

// The first candidate whose "fonts" sub-folder is a directory (links followed).
std::optional<std::filesystem::path> find_resource_folder(const std::vector<std::filesystem::path>& candidates);

}  // namespace quavermix::ui
