/*
 * Serves the files of one folder over HTTPS from a background thread, so that tests have an image
 * host to talk to. The constructor loads the certificate, registers the route, binds the port and
 * returns only once the accept loop runs, so a caller can connect at once. Files are opened per
 * request, so one added later is found too. The destructor stops the loop before it joins the
 * thread, since the join would otherwise wait for ever.
 */
#include "support/fake_tmdb_images.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// The comparison is case-sensitive and JPEG is the fallback: "a.png" gives image/png, while
// "a.PNG" and a name without an extension give image/jpeg.
std::string ContentType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  return "image/jpeg";
}

}  // namespace

FakeTMDBImages::FakeTMDBImages(const std::string& dir, const std::string& cert_file, const std::string& key_file,
                               int port)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())) {
  if (!server_->is_valid()) throw std::runtime_error("fake tmdb images: cannot load " + cert_file);
  // Names only: a request never leaves the folder.
  server_->Get(R"(/t/p/\w+/([\w.-]+))", [dir](const httplib::Request& req, httplib::Response& res) {
    const std::filesystem::path file = std::filesystem::path(dir) / std::string(req.matches[1]);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      res.status = 404;
      return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    res.set_content(bytes.str(), ContentType(file));
  });
  // Without the library's SO_REUSEPORT: a second server on a chosen port
  // must fail, not share it.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
  } else {
    port_ = -1;
  }
  if (port_ < 0) throw std::runtime_error("fake tmdb images: cannot listen on 127.0.0.1:" + std::to_string(port));
  // Binding happened above, on the caller's thread, so a taken port surfaces as an exception from
  // the constructor.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

FakeTMDBImages::~FakeTMDBImages() {
  server_->stop();
  thread_.join();
}

std::string FakeTMDBImages::Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace testsupport
