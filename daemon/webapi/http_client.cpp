#include "daemon/webapi/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

namespace quavermix::daemon::webapi {

namespace {

using Clock = std::chrono::steady_clock;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

void global_init() {
  static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)once;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

}  // namespace

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  std::optional<std::string_view> found;
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) found = v;
  return found;
}

// The DNS and TLS-session caches are shared by every call, from any thread. Connections are
// not: libcurl does not support one connection cache used by threads at once. Each multi handle
// has a cache of its own, and a call borrows one idle multi for its whole run; the last one given
// back is lent first, so a caller in sequence keeps its connections.
struct HttpClient::Shared {
  // Idle multis kept for the next calls; more are made while more calls run at once.
  static constexpr std::size_t kIdleMultis = 8;

  HttpSettings settings;
  CURLSH* share = nullptr;
  mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  mutable std::mutex idle_mu;
  mutable std::vector<Multi> idle;

  ~Shared() {
    idle.clear();  // their connections go before the TLS sessions they came from
    if (share) curl_share_cleanup(share);
  }

  Multi borrow() const {
    {
      std::lock_guard lock(idle_mu);
      if (!idle.empty()) {
        Multi m = std::move(idle.back());
        idle.pop_back();
        return m;
      }
    }
    return Multi(curl_multi_init());
  }
  void give_back(Multi m) const {
    std::lock_guard lock(idle_mu);
    if (idle.size() < kIdleMultis) idle.push_back(std::move(m));
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }
};

Result<HttpClient> HttpClient::create(HttpSettings settings) {
  global_init();
  auto shared = std::make_shared<Shared>();
  shared->settings = std::move(settings);
  shared->share = curl_share_init();
  if (!shared->share) return Error{"cannot create the HTTP connection cache"};
  curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get());
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  Easy probe(curl_easy_init());
  if (!probe) return Error{"cannot create an HTTP handle"};
  return HttpClient(std::move(shared));
}

namespace {

// One request in flight: its handle, what it has received and when it last received anything.
struct Transfer {
  const HttpRequest* request = nullptr;
  Easy easy;
  Slist headers;
  HttpResponse response;
  char error[CURL_ERROR_SIZE] = {};
  Clock::time_point last_byte;
  std::size_t max_body = 0;
  bool too_large = false;
  long header_status = 0;     // of the last status line
  bool headers_done = false;  // that response's header block has ended
  std::optional<Result<HttpResponse>> result;

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->max_body != 0 && size * n > t->max_body - t->response.body.size()) {
      t->too_large = true;
      return 0;  // curl ends the transfer with a write error
    }
    t->response.body.append(data, size * n);
    t->last_byte = Clock::now();
    return size * n;
  }
  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    t->last_byte = Clock::now();
    // A status line starts a new response (after a redirect or a 100): forget the old headers.
    if (line.substr(0, 5) == "HTTP/") {
      t->response.headers.clear();
      t->headers_done = false;
      auto space = line.find(' ');
      t->header_status =
          space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (trim(line).empty()) {
      t->headers_done = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    }
    return size * n;
  }
};

std::string scheme_of(std::string_view url) {
  auto colon = url.find("://");
  std::string s(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "http" ? "http" : "https";
}

// A transfer that failed after the whole header block of an error answer still gives that
// answer: its status and headers say what went wrong, and its body, which could not be read
// whole, is empty. A proxy's refusal of the tunnel is no such answer: its headers never reach
// on_header, and curl's own status of the server's answer (none then) must agree.
Result<HttpResponse> broken_answer(Transfer& t, Error error) {
  long server_status = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &server_status);
  if (!t.headers_done || t.header_status < 400 || server_status != t.header_status) return error;
  t.response.status = t.header_status;
  t.response.body.clear();
  return std::move(t.response);
}

Result<HttpResponse> failure(Transfer& t, CURLcode code) {
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return broken_answer(t, Error{fmt::format("response body larger than {} bytes", t.max_body)});
  if (t.error[0] != '\0') return broken_answer(t, Error{t.error});
  return broken_answer(t, Error{curl_easy_strerror(code)});
}

}  // namespace

std::vector<Result<HttpResponse>> HttpClient::perform_all(const std::vector<HttpRequest>& requests) const {
  const HttpSettings& s = shared_->settings;
  std::vector<std::unique_ptr<Transfer>> transfers;
  Multi multi = shared_->borrow();
  std::optional<HttpAbort::Watch> watch(std::in_place, s.abort.get(), multi.get());
  // The caller's own abort: a browse whose client has gone.
  HttpAbort* caller = HttpAbort::of_this_thread();
  std::optional<HttpAbort::Watch> caller_watch(std::in_place, caller, multi.get());
  auto start = Clock::now();

  for (const HttpRequest& req : requests) {
    auto t = std::make_unique<Transfer>();
    t->request = &req;
    t->last_byte = start;
    t->max_body = s.max_body;
    t->easy.reset(curl_easy_init());
    CURL* e = t->easy.get();
    if (!e || !multi) {
      t->result = Error{"cannot create an HTTP handle"};
      transfers.push_back(std::move(t));
      continue;
    }
    for (const auto& h : req.headers) t->headers.reset(curl_slist_append(t->headers.release(), h.c_str()));
    std::string scheme = scheme_of(req.url);
    curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(e, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A transfer that ends while its name is still being looked up (time-out, abort) leaves the
    // resolver thread to finish on its own instead of waiting for it.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    // A proxy's answer to CONNECT is no answer of the server: its headers never reach on_header.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may never downgrade a request that carries a bearer token; file:// and the
    // other schemes curl knows are never followed.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, s.same_scheme_redirects ? scheme.c_str() : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
    // An announced length over the limit is refused before the body comes.
    if (s.max_body != 0) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.max_body));
    curl_blob certs{const_cast<char*>(s.root_certificates.data()), s.root_certificates.size(), CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &certs);
    curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (req.method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      if (req.method == "POST") curl_easy_setopt(e, CURLOPT_POST, 1L);
      else curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
    }
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) t->result = Error{"cannot start the HTTP request"};
    transfers.push_back(std::move(t));
  }

  auto finish = [&](Transfer& t, Result<HttpResponse> r) {
    curl_multi_remove_handle(multi.get(), t.easy.get());
    t.result = std::move(r);
  };

  for (;;) {
    // Checked after the multi is watched, so an abort that comes later wakes the poll below.
    const HttpAbort* fired = s.abort && s.abort->aborted() ? s.abort.get()
                             : caller && caller->aborted() ? caller
                                                           : nullptr;
    if (fired) {
      for (auto& t : transfers) {
        if (t->result) continue;
        finish(*t, Error{"transfer aborted: " + fired->reason()});
      }
      break;
    }
    int running = 0;
    if (multi) curl_multi_perform(multi.get(), &running);
    int left = 0;
    while (CURLMsg* msg = multi ? curl_multi_info_read(multi.get(), &left) : nullptr) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      CURLcode code = msg->data.result;
      if (code == CURLE_OK) {
        curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &t->response.status);
        finish(*t, std::move(t->response));
      } else {
        finish(*t, failure(*t, code));
      }
    }
    // The stall guard: a transfer that received nothing for too long is given up.
    auto now = Clock::now();
    auto next_check = now + std::chrono::seconds(1);
    bool pending = false;
    for (auto& t : transfers) {
      if (t->result) continue;
      auto deadline = t->last_byte + s.stall_timeout;
      if (now >= deadline) {
        Error stalled{"transfer stalled: nothing received for " + duration_text(s.stall_timeout)};
        finish(*t, broken_answer(*t, std::move(stalled)));
        continue;
      }
      pending = true;
      next_check = std::min(next_check, deadline);
    }
    if (!pending) break;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_check - now) + std::chrono::milliseconds(1);
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }

  std::vector<Result<HttpResponse>> out;
  out.reserve(transfers.size());
  for (auto& t : transfers) out.push_back(std::move(*t->result));
  // Every handle is out of the multi: its connections wait there for the next call.
  watch.reset();
  caller_watch.reset();
  if (multi) shared_->give_back(std::move(multi));
  return out;
}

Result<HttpResponse> HttpClient::perform(const HttpRequest& request) const {
  std::vector<HttpRequest> one{request};
  return std::move(perform_all(one).front());
}

}  // namespace quavermix::daemon::webapi
