#include "daemon/main/daemon_main.hpp"

#include <malloc.h>

#include <csignal>
#include <cstdio>

#include <string>
#include <system_error>
#include <vector>

#include "daemon/home/cover_answer.hpp"
#include "daemon/home/cover_dir.hpp"
#include "daemon/main/audio_output.hpp"
#include "daemon/main/event_loop.hpp"
#include "daemon/main/ipc_server.hpp"
#include "daemon/base/log.hpp"
#include "daemon/base/runtime.hpp"
#include "daemon/base/termination_signals.hpp"
#include "daemon/ostinar/stream_quality.hpp"
#include "daemon/webapi/browse.hpp"
#include "daemon/webapi/root_certificates.hpp"
#include "daemon/widget/layout_edit.hpp"
#include "daemon/widget/widget_setup.hpp"
#include "ipc/utf8.hpp"

namespace quavermix::daemon {
namespace fs = std::filesystem;

namespace {

int run_daemon(const std::vector<std::string>& args, const SystemPaths& paths, webapi::WebApiOptions web_api_options) {
  // First, while this is the only thread: every thread inherits the mask, and the signals stay
  // blocked to the exit, so one that comes during shutdown changes nothing.
  block_termination_signals();
  log::setup();

  ParsedOptions parsed = parse_options(args, own_program_dir());
  for (const auto& a : parsed.unknown) log::core().warn("unknown argument {}", ipc::to_valid_utf8(a));
  DaemonConfig config = std::move(parsed.config);
  log::core().info("quavermixd 0.1.0 starting, cache {}", ipc::to_valid_utf8(config.cache_dir.string()));

  // Every HTTP client of the run ends its transfers at shutdown, so no browse or job keeps the
  // daemon waiting on the network.
  auto http_abort = std::make_shared<webapi::HttpAbort>();
  CoverStore covers{make_cover_dir(config.cache_dir),
                    cover_http_settings(web_api_options.root_certificates, web_api_options.connect_timeout,
                                        web_api_options.stall_timeout)};
  covers.http.abort = http_abort;
  web_api_options.http_abort = http_abort;

  std::shared_ptr<webapi::WebApi> web_api;
  if (auto api = webapi::WebApi::open(config.cache_dir, std::move(web_api_options))) {
    web_api = std::move(api.value());
    log::core().info("Web API: cache/webapi.json found, browsing enabled");
  } else {
    log::core().info("Web API: no cache/webapi.json, browsing disabled (playback unaffected)");
  }
  auto home_cache = std::make_shared<webapi::HomeCache>();
  BrowseHandler browse;
  browse.at_once = [covers](const ipc::BrowseKind& kind) -> std::optional<ipc::BrowseResult> {
    if (const auto* cover = std::get_if<ipc::BrowseKind::Cover>(&kind.value))
      return cached_cover_answer(covers, cover->url);
    return std::nullopt;
  };
  browse.answer = [web_api, home_cache, covers](const ipc::BrowseKind& kind) {
    if (const auto* cover = std::get_if<ipc::BrowseKind::Cover>(&kind.value)) return cover_answer(covers, cover->url);
    return webapi::browse_answer(kind, web_api.get(), *home_cache);
  };

  std::uint8_t volume = read_saved_volume(config.cache_dir);
  SoundPaths sound{paths.dev_snd, paths.asound_cards};
  OutputChoice output = choose_output_device(config.device, sound);
  fs::path engine_data = config.engine_data_folder();
  std::error_code ec;
  fs::create_directories(engine_data, ec);
  std::vector<ipc::AudioOutput> outputs = available_outputs(sound);
  ipc::Quality quality = read_stream_quality(engine_data);

  ipc::State initial;
  initial.phase = ipc::Phase::Connecting;
  initial.device_name = ipc::to_valid_utf8(config.device_name);
  initial.volume = volume;
  initial.output = ipc::to_valid_utf8(output.label);
  initial.available_outputs = std::move(outputs);
  if (config.device && *config.device != "auto") initial.output_device = ipc::to_valid_utf8(*config.device);
  initial.quality = quality;
  StateWatch state(std::move(initial));

  Runtime runtime;
  auto waker = std::make_shared<Waker>();
  auto [command_tx, command_rx] = make_channel<DaemonMsg>(ring_on_send(waker));
  // Read before the socket is served: a client that sees the daemon up may signal it at once.
  auto signals = TerminationSignals::open(runtime.io(), waker);
  if (!signals) {
    log::core().error("cannot read SIGINT and SIGTERM: {}", signals.error());
    log::flush_all();
    return 1;
  }

  Status served = serve_ipc(runtime, paths.socket, command_tx, state, std::move(browse));
  if (!served) {
    log::core().error("cannot open IPC endpoint: {}", served.error());
    log::flush_all();
    return 1;
  }

  auto [engine_tx, engine_rx] = make_channel<EngineEvent>(ring_on_send(waker));

  // Button events wait for the 100 ms tick, so they need not wake the loop. The channel
  // closes only when every input thread has ended.
  auto [button_tx, button_rx] = make_channel<InputEvent>();
  start_input_threads(paths.dev_input, button_tx);
  button_tx = {};

  // Widget words wait for the 100 ms tick too.
  auto [widget_tx, widget_rx] = make_channel<std::string>();
  std::optional<HomeWidget> widget = setup_widget(paths, config.res_dir, std::move(widget_tx));

  {
    EngineConfig engine = engine_config_from(config, paths, engine_data, output.alsa_device, volume);
    EventLoop loop(LoopSetup{runtime, config, paths, std::move(engine), state, waker, std::move(engine_rx),
                             std::move(engine_tx), std::move(command_rx), signals->sigint(), signals->sigterm(),
                             std::move(button_rx), std::move(widget), std::move(widget_rx), web_api, covers,
                             command_tx});
    loop.run();
  }
  state.close();
  http_abort->abort();
  runtime.shutdown();
  if (web_api) (void)web_api->save_unsaved_login();
  log::flush_all();
  return 0;
}

}  // namespace

int daemon_main(int argc, char** argv) {
  webapi::WebApiOptions web_api;
  web_api.endpoints = webapi::WebApiEndpoints::service();
  web_api.root_certificates = std::string(webapi::embedded_root_certificates());
  return daemon_main(argc, argv, std::move(web_api));
}

int daemon_main(int argc, char** argv, webapi::WebApiOptions web_api) {
  // Blocks above 256 KiB (a client's long line) get their own mapping, so freeing them gives
  // the memory back to the system instead of leaving it in an arena; the console has 1 GB.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && (args[0] == "--osd-install" || args[0] == "--osd-uninstall")) {
    LayoutEditMode mode = args[0] == "--osd-install" ? LayoutEditMode::Install : LayoutEditMode::Uninstall;
    fs::path layout = args.size() > 1 ? fs::path(args[1]) : SystemPaths{}.osd_layout;
    std::string line = osd_layout_edit(mode, layout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  // Writes to a closed client socket must fail, not kill the daemon.
  std::signal(SIGPIPE, SIG_IGN);
  return run_daemon(args, SystemPaths{}, std::move(web_api));
}

}  // namespace quavermix::daemon
