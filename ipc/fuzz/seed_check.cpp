// Runs every seed of a fuzz corpus through the reader its target fuzzes and reports how many
// decode. A corpus that no longer decodes would leave the fuzzer exploring only rejections, so
// any seed that fails to decode fails the check.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/files.hpp"
#include "ipc/codec.hpp"
#include "ipc/line_buffer.hpp"

namespace {

bool decodes(std::string_view reader, std::string_view raw) {
  auto line = quavermix::ipc::clean_line(raw);
  if (!line) return false;
  if (reader == "command") return quavermix::ipc::read_command(*line).ok();
  return quavermix::ipc::read_server_msg(*line).ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "command" && std::string_view(argv[1]) != "server_msg")) {
    std::fprintf(stderr, "usage: seed_check command|server_msg CORPUS_DIR\n");
    return 2;
  }
  std::string_view reader = argv[1];
  std::size_t seeds = 0, decoded = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2], ec)) {
    auto bytes = quavermix::read_file(entry.path());
    if (!bytes) {
      std::fprintf(stderr, "%s: %s\n", entry.path().c_str(), bytes.error().c_str());
      return 1;
    }
    ++seeds;
    if (decodes(reader, *bytes)) {
      ++decoded;
    } else {
      std::fprintf(stderr, "seed does not decode: %s\n", entry.path().c_str());
    }
  }
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", argv[2], ec.message().c_str());
    return 1;
  }
  std::printf("%.*s: %zu of %zu seeds decode\n", static_cast<int>(reader.size()), reader.data(), decoded, seeds);
  return seeds > 0 && decoded == seeds ? 0 : 1;
}
