// The tests' fake TMDB as a program of its own, for trying the service on a
// machine without a TMDB key (scripts/demo):
//
//   fake_tmdb_server --port=N [--fixtures=DIR]...
//                    [--images=DIR --image-port=M --cert=PEM --key=PEM]
//                    [--huge=announced|unannounced]
//
// Answers the API on http://127.0.0.1:N/3 for the key FakeTMDB::kAPIKey from
// the fixture folders in the order given (the tests' fixtures without any),
// and, with --images, the files of DIR as TMDB's image service over HTTPS on
// port M. With --huge, every request gets a huge answer instead (a length of
// 200 MB announced, or no length and no end), for measuring how much of
// such answers the service holds. Prints where it listens and runs until
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_tmdb.h"
#include "support/fake_tmdb_images.h"

namespace {

struct Flags {
  testsupport::FakeTMDBOptions tmdb;
  std::string images;
  int image_port = 0;
  std::string cert;
  std::string key;
  std::optional<testsupport::TMDBFailure> huge;
};

bool Number(std::string_view text, int& out) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  out = value;
  return true;
}

std::optional<Flags> Parse(int argc, char** argv) {
  Flags flags;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    size_t eq = arg.find('=');
    if (!arg.starts_with("--") || eq == std::string_view::npos) return std::nullopt;
    std::string_view name = arg.substr(2, eq - 2);
    std::string_view value = arg.substr(eq + 1);
    if (name == "port") {
      if (!Number(value, flags.tmdb.port)) return std::nullopt;
    } else if (name == "image-port") {
      if (!Number(value, flags.image_port)) return std::nullopt;
    } else if (name == "fixtures") {
      flags.tmdb.fixture_dirs.emplace_back(value);
    } else if (name == "images") {
      flags.images = value;
    } else if (name == "cert") {
      flags.cert = value;
    } else if (name == "key") {
      flags.key = value;
    } else if (name == "huge" && (value == "announced" || value == "unannounced")) {
      flags.huge =
          value == "announced" ? testsupport::TMDBFailure::kHugeAnnounced : testsupport::TMDBFailure::kHugeUnannounced;
    } else {
      return std::nullopt;
    }
  }
  if (!flags.images.empty() && (flags.cert.empty() || flags.key.empty())) return std::nullopt;
  return flags;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Flags> flags = Parse(argc, argv);
  if (!flags) {
    std::fprintf(stderr,
                 "usage: %s --port=N [--fixtures=DIR]... [--images=DIR --image-port=M --cert=PEM --key=PEM] "
                 "[--huge=announced|unannounced]\n",
                 argv[0]);
    return 2;
  }
  // The servers' threads inherit the mask; only sigwait below sees these.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    testsupport::FakeTMDB tmdb(flags->tmdb);
    tmdb.FailEveryRequest(flags->huge);
    std::unique_ptr<testsupport::FakeTMDBImages> images;
    if (!flags->images.empty()) {
      images = std::make_unique<testsupport::FakeTMDBImages>(flags->images, flags->cert, flags->key, flags->image_port);
    }
    std::printf("api %s key %s\n", tmdb.BaseURL().c_str(), testsupport::FakeTMDB::kAPIKey);
    if (images) std::printf("images %s\n", images->Origin().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
