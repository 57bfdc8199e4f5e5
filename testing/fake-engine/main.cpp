// fake-engine: the engine's WebSocket side for tests (see README.md). Accepts the engine's own
// command line, so a supervisor can start it in place of the engine program.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "testing/fake-engine/fake_engine.hpp"

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// A port number, or `fallback` when the text is not one.
std::uint16_t port_or(const std::string& text, std::uint16_t fallback) {
  unsigned v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && p == text.data() + text.size() && v <= 65535 ? static_cast<std::uint16_t>(v) : fallback;
}

void write_args_file(const std::filesystem::path& path, int argc, char** argv) {
  std::ofstream out(path, std::ios::trunc);
  for (int i = 0; i < argc; ++i) out << "arg " << argv[i] << '\n';
  for (const char* name : {"PULSE_SERVER", "HOME", "SSL_CERT_FILE"}) {
    if (const char* v = std::getenv(name)) out << "env " << name << '=' << v << '\n';
  }
}

// Replaced whole, so a test polling for it never reads half a number.
void write_port_file(const std::filesystem::path& path, std::uint16_t port) {
  (void)quavermix::replace_file(path, quavermix::sibling_path(path, "tmp"), std::to_string(port) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  using quavermix::testing::FakeEngine;
  std::string script = env_or("QUAVERMIX_FAKE_ENGINE_SCRIPT", "");
  std::string args_file = env_or("QUAVERMIX_FAKE_ENGINE_ARGS", "");
  std::string port_file;
  FakeEngine::Options options;
  options.record = env_or("QUAVERMIX_FAKE_ENGINE_RECORD", "");
  options.port = 47832;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--port") {
      options.port = port_or(value(), options.port);
    } else if (a == "--port-file") {
      port_file = value();
    } else if (a == "--script") {
      script = value();
    } else if (a == "--record") {
      options.record = value();
    } else if (a == "--args-file") {
      args_file = value();
    } else if (a == "-w") {
      std::string w = value();
      auto colon = w.rfind(':');
      if (colon != std::string::npos) {
        options.host = w.substr(0, colon);
        options.port = port_or(w.substr(colon + 1), options.port);
      }
    }
    // Everything else (-n, -D, -C, -z, -i with their values) is the real engine's business.
  }
  if (!args_file.empty()) write_args_file(args_file, argc, argv);

  std::mutex out_mu;
  options.report = [&out_mu](const std::string& line) {
    std::lock_guard lock(out_mu);
    std::cout << line << std::endl;
  };
  options.on_exit = [](int code) {
    std::cout.flush();
    std::_Exit(code);
  };
  try {
    FakeEngine engine(std::move(options));
    if (!port_file.empty()) write_port_file(port_file, engine.port());
    auto run_lines = [&](std::istream& in) {
      std::string line, error;
      while (std::getline(in, line)) {
        if (!engine.run_line(line, &error)) std::cerr << "fake-engine: " << error << std::endl;
      }
    };
    if (script == "-") {
      run_lines(std::cin);
    } else if (!script.empty()) {
      std::ifstream in(script);
      if (!in) std::cerr << "fake-engine: cannot read " << script << std::endl;
      run_lines(in);
    }
    for (;;) pause();  // until a signal or an exit step ends the program
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
