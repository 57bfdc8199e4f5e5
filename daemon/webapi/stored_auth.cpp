/*
 * Reads, renders and saves the stored Web API login record. parse_stored_auth gives the strict
 * reader a lambda that fills a StoredAuth from four slots, so an object and a positional array
 * both work, and turns any StrictError into an Error. stored_auth_text writes the same four keys
 * in the same order. save_stored_auth makes sure the file exists with mode 0600 before replacing
 * it through a sibling temporary path.
 */
#include "daemon/webapi/stored_auth.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/files.hpp"
#include "common/unique_fd.hpp"
#include "daemon/webapi/strict_json.hpp"
#include "ipc/json_writer.hpp"

namespace quavermix::daemon::webapi {

Result<StoredAuth> parse_stored_auth(std::string_view text) {
  auto read = [](JsonView v) {
    Fields<4> f(v, {"client_id", "refresh_token", "scope", "obtained_at"});
    StoredAuth a;
    a.client_id = read_string(required(f[0], "client_id"));
    a.refresh_token = read_string(required(f[1], "refresh_token"));
    a.scope = string_or_empty(f[2]);
    a.obtained_at = f[3] ? read_u64(*f[3]) : 0;
    return a;
  };
  auto r = read_strict<StoredAuth>(text, read);
  if (auto* e = std::get_if<StrictError>(&r)) return Error{e->message};
  return std::get<StoredAuth>(std::move(r));
}

std::string stored_auth_text(const StoredAuth& auth) {
  std::string out = "{\n  \"client_id\": ";
  ipc::JsonWriter::append_string(out, auth.client_id);
  out += ",\n  \"refresh_token\": ";
  ipc::JsonWriter::append_string(out, auth.refresh_token);
  out += ",\n  \"scope\": ";
  ipc::JsonWriter::append_string(out, auth.scope);
  out += ",\n  \"obtained_at\": " + std::to_string(auth.obtained_at) + "\n}";
  return out;
}

Status save_stored_auth(const std::filesystem::path& path, const StoredAuth& auth) {
  // replace_file keeps the mode of the file it replaces; give a missing one the owner-only mode
  // first so the secret never sits in a file others may read.
  UniqueFd fresh(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // EEXIST means the file is already there and keeps its own mode. The new descriptor is closed at
  // once, because only the file's existence matters here.
  if (!fresh && errno != EEXIST) return Error{errno_text(errno)};
  fresh.reset();
  return replace_file(path, sibling_path(path, "tmp"), stored_auth_text(auth));
}

}  // namespace quavermix::daemon::webapi
