#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/json.h"

namespace app::testing {

// Reads the user's library status stream in the background, as curl -N does.
class StreamReader {
 public:
  StreamReader(int port, const std::string& uid, httplib::Headers extra = {}) : client_("127.0.0.1", port) {
    client_.set_read_timeout(std::chrono::seconds(60));
    thread_ = std::thread([this, uid, extra] {
      httplib::Headers headers{{"X-Wq-User-Id", uid}, {"X-Wq-Device-Id", "d1"}};
      headers.insert(extra.begin(), extra.end());
      client_.Get(
          "/medialib/status/stream", headers,
          [this](const httplib::Response& res) {
            std::lock_guard lock(mu_);
            headers_ = res.headers;
            status_ = res.status;
            return true;
          },
          [this](const char* data, size_t n) {
            std::lock_guard lock(mu_);
            body_.append(data, n);
            return !stop_.load();
          });
    });
  }
  ~StreamReader() {
    stop_ = true;
    client_.stop();
    thread_.join();
  }
  std::string Body() const {
    std::lock_guard lock(mu_);
    return body_;
  }
  int Status() const {
    std::lock_guard lock(mu_);
    return status_;
  }
  httplib::Headers Headers() const {
    std::lock_guard lock(mu_);
    return headers_;
  }
  // The "status" events so far, each as its JSON payload.
  std::vector<util::Json> Events() const {
    std::vector<util::Json> out;
    std::string body = Body();
    size_t at = 0;
    while ((at = body.find("event:status\ndata:", at)) != std::string::npos) {
      size_t start = at + 18;
      size_t end = body.find("\n\n", start);
      if (end == std::string::npos) break;
      out.push_back(util::Json::parse(body.substr(start, end - start)));
      at = end;
    }
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::string body_;
  httplib::Headers headers_;
  int status_ = 0;
  std::atomic<bool> stop_ = false;
  httplib::Client client_;
  std::thread thread_;
};

}  // namespace app::testing
