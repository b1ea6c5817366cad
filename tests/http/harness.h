#pragma once

#include <httplib.h>

#include <string>
#include <thread>

#include "http/engine.h"

namespace http::testing {

// Serves an engine on a free loopback port for the life of the object.
class ServedEngine {
 public:
  explicit ServedEngine(Engine& engine) : engine_(engine) {
    port_ = *engine_.Bind("127.0.0.1", 0);
    thread_ = std::thread([this] { (void)engine_.Listen(); });
  }
  ~ServedEngine() {
    engine_.Stop();
    thread_.join();
  }
  int port() const { return port_; }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(10));
    return client;
  }

 private:
  Engine& engine_;
  int port_ = 0;
  std::thread thread_;
};

// A request as the server would hand it over, for driving a chain directly.
inline Request MakeRequest(const std::string& method, const std::string& path, const httplib::Headers& headers = {},
                           const std::string& peer = "127.0.0.1") {
  Request req;
  req.method = method;
  req.target = path;
  req.path = path;
  req.headers.insert(headers.begin(), headers.end());
  req.remote_addr = peer;
  return req;
}

}  // namespace http::testing
