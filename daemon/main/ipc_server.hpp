// The daemon's Unix-socket server: any number of UI clients, each sent the State at once and
// after every change, each line decoded into a command for the event loop. Browse requests are
// answered on the connection itself; while one is served that connection reads and sends
// nothing else.
#pragma once

#include <filesystem>
#include <functional>

#include "daemon/main/daemon_msg.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "daemon/base/state_watch.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

class Runtime;

// Answers one browse request; runs on a browse thread of its own and may block.
using BrowseHandler = std::function<ipc::BrowseResult(const ipc::BrowseKind&)>;

// Binds the socket (owner-only) before it returns, then accepts on the runtime until the
// process ends. An old socket file is removed first; the error says why binding failed.
Status serve_ipc(Runtime& runtime, const std::filesystem::path& socket_path, Sender<DaemonMsg> commands,
               StateWatch& state, BrowseHandler browse);

}  // namespace quavermix::daemon
