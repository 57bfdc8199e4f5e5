// The daemon's Unix-socket server: any number of UI clients, each sent the State at once and
// after every change, each line decoded into a command for the event loop. Browse requests are
// answered on the connection itself; while one is served that connection reads and sends
// nothing else. A browse whose client has gone costs nothing more: not yet started, it is
// dropped; under way, its transfers end; either way the socket is closed at once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "daemon/main/daemon_msg.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "daemon/base/state_watch.hpp"
#include "ipc/messages.hpp"

namespace quavermix::daemon {

class Runtime;

struct BrowseHandler {
  // The answers that need no network (a cover already cached), given at once on the
  // connection, so they never wait for a browse thread; nullopt: ask `answer`. May be empty.
  std::function<std::optional<ipc::BrowseResult>(const ipc::BrowseKind&)> at_once;
  // Answers one browse request; runs on a browse thread of its own and may block.
  std::function<ipc::BrowseResult(const ipc::BrowseKind&)> answer;
};

// Binds the socket (owner-only) before it returns, then accepts on the runtime until the
// process ends. An old socket file is removed first; the error says why binding failed.
Status serve_ipc(Runtime& runtime, const std::filesystem::path& socket_path, Sender<DaemonMsg> commands,
               StateWatch& state, BrowseHandler browse);

}  // namespace quavermix::daemon
