#include "daemon/widget/layout_edit.hpp"

namespace quavermix::daemon {

// Placeholder until the layout edit is built.
std::string osd_layout_edit(LayoutEditMode, const std::filesystem::path&) { return "not available"; }

}  // namespace quavermix::daemon
