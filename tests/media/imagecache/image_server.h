#pragma once

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "support/certificate.h"
#include "support/temp_dir.h"

namespace media::imagecache {

// A loopback HTTPS image service with a certificate made for the test run.
// Every path is /t/p/<size>/<file>, the size telling what is served, its
// parameters joined by "~" (Route builds such a path):
// img (and any other size) a JPEG; typed~<png-params|html|none|svg|html-image|gif>
// a body of that content type; status~<code> that status (a 3xx points at
// /t/p/img/redirected); flaky~<n>~<zero|past-date|unusable|long|none> 503
// with that Retry-After for the first n requests of the path, then a PNG;
// size~<bytes> a WebP of that size; hold a JPEG once Release() runs after Hold().
class ImageServer {
 public:
  // An image body: the first bytes of its type, then `rest`.
  static std::string JPEG(const std::string& rest) { return "\xFF\xD8\xFF\xE0" + rest; }
  static std::string PNG(const std::string& rest) { return std::string("\x89PNG\r\n\x1A\n", 8) + rest; }
  static std::string WebPHead() { return std::string("RIFF\0\0\0\0WEBP", 12); }

  // The image path of a route written with slashes ("/status/404") and a
  // file name: "/t/p/status~404/<file>".
  static std::string Route(std::string route, const std::string& file) {
    if (route.starts_with('/')) route.erase(0, 1);
    for (char& ch : route) {
      if (ch == '/') ch = '~';
    }
    return "/t/p/" + route + "/" + file;
  }

  ImageServer() {
    const std::string dir = certs_.path();
    if (!testsupport::MakeCertificate(dir).ok()) std::abort();
    cert_file_ = dir + "/cert.pem";
    server_ = std::make_unique<httplib::SSLServer>(cert_file_.c_str(), (dir + "/key.pem").c_str());
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    server_->Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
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
  // Requests of every path, those outside /t/p/<size>/ included.
  int AllHits() {
    std::lock_guard lock(mu_);
    int all = 0;
    for (const auto& [path, hits] : hits_) all += hits;
    return all;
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
    int hit = 0;
    {
      std::lock_guard lock(mu_);
      hit = ++hits_[req.path];
    }
    constexpr std::string_view kImages = "/t/p/";
    const size_t size_end = req.path.find('/', kImages.size());
    if (!req.path.starts_with(kImages) || size_end == std::string::npos) {
      res.status = 404;
      return;
    }
    const std::string size = req.path.substr(kImages.size(), size_end - kImages.size());
    const std::string kind = size.substr(0, size.find('~'));
    const std::string rest = size.substr(std::min(size.size(), kind.size() + 1));
    const std::string first = rest.substr(0, rest.find('~'));
    const std::string after = rest.substr(rest.find('~') + 1);
    if (kind == "typed") {
      struct Typed {
        std::string type;
        std::string body;
      };
      const std::map<std::string, Typed> types = {
          {"png-params", {" Image/PNG; Q=1 ", PNG("typed")}},
          {"html", {"text/html; charset=utf-8", "<html></html>"}},
          {"none", {"", JPEG("typed")}},
          {"svg", {"image/svg+xml", R"(<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>)"}},
          {"html-image", {"image/html", "<!DOCTYPE html><script>alert(1)</script>"}},
          {"gif", {"image/gif", "GIF89a\x01\x00\x01\x00"}}};
      res.set_header("Content-Type", types.at(first).type);
      res.body = types.at(first).body;
    } else if (kind == "status") {
      res.status = std::stoi(first);
      if (res.status / 100 == 3) res.set_header("Location", "/t/p/img/redirected");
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
      res.set_content(PNG("recovered"), "image/png");
    } else if (kind == "size") {
      const size_t bytes = std::stoull(first);
      res.set_content_provider(bytes, "image/webp", [bytes](size_t offset, size_t, httplib::DataSink& sink) {
        std::string chunk(std::min<size_t>(64 * 1024, bytes - offset), 'x');
        if (offset == 0) chunk.replace(0, std::min(chunk.size(), WebPHead().size()), WebPHead());
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    } else if (kind == "hold") {
      std::unique_lock lock(mu_);
      ++held_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      res.set_content(JPEG("held image"), "image/jpeg");
    } else {
      res.set_content(JPEG("image bytes of " + req.path), "image/jpeg");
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
