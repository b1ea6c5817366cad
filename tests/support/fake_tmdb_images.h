#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}  // namespace httplib

namespace testsupport {

// TMDB's image service stand-in: HTTPS on a loopback port with the given
// certificate, answering /t/p/<size>/<name> with the file <name> of a
// folder (404 when there is none).
class FakeTMDBImages {
 public:
  // Throws std::runtime_error when the certificate cannot be loaded or the
  // port cannot be bound; port 0 takes a free one.
  FakeTMDBImages(const std::string& dir, const std::string& cert_file, const std::string& key_file, int port = 0);
  ~FakeTMDBImages();
  FakeTMDBImages(const FakeTMDBImages&) = delete;
  FakeTMDBImages& operator=(const FakeTMDBImages&) = delete;

  // "https://127.0.0.1:PORT", the value of ZEQ_MOVIE_TMDB_IMAGE_HOST.
  std::string Origin() const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
