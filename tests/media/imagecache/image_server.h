#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace media::imagecache {

// A loopback HTTPS image service with a certificate made for the test run.
// Routes: /img/* an image; /typed/<png-params|html|none>/* a body of that
// content type; /status/<code>/* that status (a 3xx points at
// /img/redirected); /flaky/<n>/<zero|past-date|unusable|long|none>/* 503
// with that Retry-After for the first n requests of the path, then an image;
// /size/<bytes>/* an image of that size; /hold/* an image once Release() runs after Hold().
class ImageServer {
 public:
  ImageServer() {
    const std::string dir = certs_.path();
    const std::string command =
        "openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        dir + "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::abort();
    cert_file_ = dir + "/cert.pem";
    server_ = std::make_unique<httplib::SSLServer>(cert_file_.c_str(), (dir + "/key.pem").c_str());
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    server_->Get(R"(/(\w+)/(.*))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~ImageServer() {
    Release();
    server_->stop();
    thread_.join();
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& cert_file() const { return cert_file_; }

  int Hits(const std::string& path) {
    std::lock_guard lock(mu_);
    return hits_[path];
  }
  void WaitHeld(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_ >= n; });
  }
  // Makes /hold requests wait again, counting from zero.
  void Hold() {
    std::lock_guard lock(mu_);
    released_ = false;
    held_ = 0;
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string kind = req.matches[1];
    const std::string rest = req.matches[2];
    int hit = 0;
    {
      std::lock_guard lock(mu_);
      hit = ++hits_[req.path];
    }
    const std::string first = rest.substr(0, rest.find('/'));
    const std::string after = rest.substr(rest.find('/') + 1);
    if (kind == "img") {
      res.set_content("image bytes of " + req.path, "image/jpeg");
    } else if (kind == "typed") {
      const std::map<std::string, std::string> types = {
          {"png-params", " Image/PNG; Q=1 "}, {"html", "text/html; charset=utf-8"}, {"none", ""}};
      res.set_header("Content-Type", types.at(first));
      res.body = "typed";
    } else if (kind == "status") {
      res.status = std::stoi(first);
      if (res.status / 100 == 3) res.set_header("Location", "/img/redirected");
      res.set_content("refused", "text/plain");
    } else if (kind == "flaky") {
      if (hit <= std::stoi(first)) {
        res.status = 503;
        const std::map<std::string, std::string> waits = {
            {"zero", "0"}, {"past-date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"unusable", "soon"}, {"long", "120"}};
        const std::string mode = after.substr(0, after.find('/'));
        if (mode != "none") res.set_header("Retry-After", waits.at(mode));
        return;
      }
      res.set_content("recovered", "image/png");
    } else if (kind == "size") {
      const size_t size = std::stoull(first);
      res.set_content_provider(size, "image/webp", [size](size_t offset, size_t, httplib::DataSink& sink) {
        std::string chunk(std::min<size_t>(64 * 1024, size - offset), 'x');
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    } else if (kind == "hold") {
      std::unique_lock lock(mu_);
      ++held_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      res.set_content("held image", "image/gif");
    } else {
      res.status = 400;
    }
  }

  testsupport::TempDir certs_;
  std::string cert_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, int> hits_;
  int held_ = 0;
  bool released_ = true;
};

}  // namespace media::imagecache
