#include "daemon/ostinar/output_switch.hpp"

namespace quavermix::daemon {

// Placeholder until the sound server exists.
Status switch_output(const std::string&, const std::string&) { return Error{"no sound server"}; }

}  // namespace quavermix::daemon
