/*
 * Runs one blocking GET over libcurl that a context can cut short. Get sets up a handle of its
 * own, and Perform drives it through a multi handle, whose wait can be woken from outside. During
 * the transfer libcurl calls OnSend, OnHeader and OnBody, which tell the caller, fill the Response
 * or feed the sink. Get then turns curl's result code into the response or an error with an
 * identity callers can test.
 */
#include "http/client/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "http/client/url.h"
#include "util/config.h"
#include "util/text.h"

namespace http::client {
namespace {
namespace client_cc {

// curl's global setup must be done before any handle is made; call_once makes clients built at the
// same time wait for it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What OnBody needs of the running Get. It points at that call's locals, so it is good only while
// the transfer runs. too_large tells a body over the bound from one the sink refused, as curl ends
// both with CURLE_WRITE_ERROR.
struct BodyTarget {
  CURL* easy;
  Response* response;
  const BodySink* sink;
  size_t max_body;
  bool too_large = false;
};

// Returning a count other than the one received makes curl abort the transfer, so 0 is the way to
// refuse a piece.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<BodyTarget*>(user);
  if (!*target->sink) {
    // Tested before appending, so the kept body never exceeds the bound, even when no length was
    // announced.
    if (target->response->body.size() + size * count > target->max_body) {
      target->too_large = true;
      return 0;
    }
    target->response->body.append(data, size * count);
    return size * count;
  }
  // Get sets the status only after the transfer, but the sink needs it with the first piece.
  long status = 0;
  curl_easy_getinfo(target->easy, CURLINFO_RESPONSE_CODE, &status);
  target->response->status = static_cast<int>(status);
  return (*target->sink)(*target->response, std::string_view(data, size * count)) ? size * count : 0;
}

// curl passes one header line per call, without a terminating NUL. The split is at the first
// colon, so a value such as "10:20" keeps its own; a line without a colon, like the blank one that
// ends the head, is skipped.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::vector<Header>*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers->clear();  // a new response (after a 100 Continue) starts over
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    headers->push_back(
        {std::string(util::TrimSpace(line.substr(0, colon))), std::string(util::TrimSpace(line.substr(colon + 1)))});
  }
  return size * count;
}

int OnSend(void* user, char*, char*, int, int) {
  (*static_cast<const std::function<void()>*>(user))();
  // Any other value would abort the transfer before the request is sent.
  return CURL_PREREQFUNC_OK;
}

// Runs the transfer until it ends or `ctx` does; the context wakes the poll.
// Returns false when the context ended first.
bool Perform(const util::Context& ctx, CURLM* multi, CURLcode* code) {
  // curl_multi_wakeup is the one multi call allowed from another thread while this one polls.
  util::DoneCallback wake = ctx.OnDone([multi] { curl_multi_wakeup(multi); });
  int running = 1;
  while (true) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      *code = CURLE_FAILED_INIT;
      return true;
    }
    // Tested before the context, so a transfer that completed just as the context ended still
    // counts as finished.
    if (running == 0) break;
    if (ctx.Done()) return false;
    // Returns early on network activity or a wakeup; otherwise the context is looked at again
    // after a second at most.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  int left = 0;
  *code = CURLE_FAILED_INIT;
  // curl_multi_perform reports only the state of the loop; the transfer's own result comes from
  // this queue. Without a message the code stays a failure.
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE) *code = msg->data.result;
  }
  return true;
}

}  // namespace client_cc
}  // namespace

std::string Response::HeaderValue(std::string_view name) const {
  for (const Header& header : headers) {
    if (util::EqualFold(header.name, name)) return header.value;
  }
  return "";
}

Client::Client(std::chrono::milliseconds timeout) : timeout_(timeout) { client_cc::GlobalInit(); }

util::Result<Response> Client::Get(const util::Context& ctx, const Request& request) const {
  // An empty sink makes OnBody keep the body in the response.
  return Get(ctx, request, BodySink());
}

util::Result<Response> Client::Get(const util::Context& ctx, const Request& request, const BodySink& sink) const {
  const std::string where = "GET " + RedactURL(request.url);
  if (auto err = ctx.Err()) return util::FailWrap(where, *err);

  std::unique_ptr<CURL, client_cc::EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, client_cc::MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return util::Fail(where + ": cannot create a transfer");

  std::unique_ptr<curl_slist, client_cc::ListDeleter> header_list;
  for (const Header& header : request.headers) {
    std::string line = header.name + ": " + header.value;
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) return util::Fail(where + ": cannot build the request headers");
    // Appending to a non-empty list returns the same head that header_list already owns, so
    // ownership is let go first; reset alone would free the list it is about to hold. When
    // appending fails, the old list is still owned and freed.
    header_list.release();
    header_list.reset(grown);
  }

  Response response;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // Keeps curl from using signals for its timeouts, which would not suit a client shared between
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (std::string ca_file = util::Env("ZEQ_MOVIE_CA_FILE"); !ca_file.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  }
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // The request's own bound wins; without one a kept body gets 32 << 20 = 33554432 bytes and a
  // sink gets 0, which sets no limit.
  const size_t max_body = request.max_body_bytes > 0 ? request.max_body_bytes : (sink ? 0 : kMaxBodyBytes);
  if (max_body > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  if (timeout_.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  // curl keeps only the pointer, so the list must live until the transfer is over; the same goes
  // for body_target below.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, client_cc::OnBody);
  client_cc::BodyTarget body_target{h, &response, &sink, max_body};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body_target);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, client_cc::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
  if (request.on_send) {
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, client_cc::OnSend);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &request.on_send);
  }

  curl_multi_add_handle(multi.get(), h);
  CURLcode code = CURLE_OK;
  bool finished = client_cc::Perform(ctx, multi.get(), &code);
  // Detached by hand because multi is declared after easy and so is destroyed first, when no
  // handle should still be attached.
  curl_multi_remove_handle(multi.get(), h);
  if (!finished) return util::FailWrap(where, *ctx.Err());
  // Comes before the switch, where a body stopped by OnBody would pass for one the sink refused.
  if (body_target.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return util::FailWrap(where, util::Error(fmt::format("{}: {}more than {} bytes", kErrBodyTooLarge.text,
                                                         body_target.too_large ? "" : "announced ", max_body),
                                             kErrBodyTooLarge));
  }

  switch (code) {
    case CURLE_OK: {
      long status = 0;
      // Needed even after OnBody, which sets no status for a kept body and does not run for an
      // empty one. Redirects are not followed, so a 302 is returned as it is.
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      response.status = static_cast<int>(status);
      return response;
    }
    case CURLE_OPERATION_TIMEDOUT:
      return util::FailWrap(where, util::Error(util::kErrDeadlineExceeded));
    case CURLE_PARTIAL_FILE:
      return util::FailWrap(where, util::Error(kErrUnexpectedEOF));
    case CURLE_WRITE_ERROR:  // the sink refused the body
      return util::Fail(where + ": " + curl_easy_strerror(code));
    default:
      return util::Fail(util::Error(where + ": " + curl_easy_strerror(code), kErrTransport));
  }
}

}  // namespace http::client
