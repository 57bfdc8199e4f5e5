// The one-shot modes `--osd-install` / `--osd-uninstall`: put the Quavermix widget in place of
// the stock music widget in the launcher's layout file, or put the stock one back.
#pragma once

#include <filesystem>
#include <string>

namespace quavermix::daemon {

enum class LayoutEditMode { Install, Uninstall };

// Edits the layout file and returns the one result line (without "\n") for standard output.
std::string osd_layout_edit(LayoutEditMode mode, const std::filesystem::path& layout);

}  // namespace quavermix::daemon
