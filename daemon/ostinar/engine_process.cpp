/*
 * Turns an EngineConfig into the program, arguments and environment that start the engine. When
 * the engine folder ships an aarch64 loader in "lib", that loader runs the engine with the
 * folder's lib searched before the system ones. Otherwise the program runs directly.
 */
#include "daemon/ostinar/engine_process.hpp"

#include <string>

#include "daemon/base/path_exists.hpp"

namespace quavermix::daemon {

namespace fs = std::filesystem;

SpawnOptions engine_spawn_options(const EngineConfig& c) {
  fs::path program = c.engine_dir / "ostinar";
  fs::path lib = c.engine_dir / "lib";
  SpawnOptions o;
  if (path_exists(lib / "ld-linux-aarch64.so.1")) {
    o.program = (lib / "ld-linux-aarch64.so.1").string();
    o.args = {"--library-path", lib.string() + ":/usr/lib:/lib", program.string()};
  } else {
    o.program = program.string();
  }
  // A bare name would be looked up on PATH; the engine is always the one in its folder.
  if (o.program.find('/') == std::string::npos) o.program = "./" + o.program;
  o.args.insert(o.args.end(), {"-n", c.device_name, "-D", c.data_dir.string(), "-C",
                               (c.cache_dir / "ostinar-cache").string(), "-z", "400", "-i",
                               std::to_string(c.initial_volume), "-w", "127.0.0.1:" + std::to_string(c.ws_port)});
  o.env.emplace_back("PULSE_SERVER", "unix:" + c.paths.pulse_socket.string());
  o.env.emplace_back("HOME", c.data_dir.string());
  // Without the bundle file, SSL_CERT_FILE is left out of the environment entirely.
  if (path_exists(c.engine_dir / "cacert.pem")) o.env.emplace_back("SSL_CERT_FILE", (c.engine_dir / "cacert.pem").string());
  return o;
}

}  // namespace quavermix::daemon
