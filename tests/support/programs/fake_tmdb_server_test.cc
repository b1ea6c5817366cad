// The fake TMDB program as scripts/demo runs it: on the ports it is given,
// with fixture folders of its caller and an HTTPS image service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/certificate.h"
#include "support/fake_tmdb.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

namespace testsupport {
namespace {

void Write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The program, its output in a file of its own.
class Program {
 public:
  // Starts the built server in a child process. The program's path becomes argv[0], so `args`
  // holds only the flags.
  explicit Program(std::vector<std::string> args) : output_(dir_.path() + "/output") {
    args.insert(args.begin(), std::string(ZEQ_BUILD_DIR) + "/tests/support/fake_tmdb_server");
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Both descriptors share one file offset, so usage and error texts follow the normal output
      // instead of overwriting it.
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv failed. _exit keeps the child from running the exit handlers it
      // inherited from the test, and 127 then shows up as its status.
      _exit(127);
    }
  }
  ~Program() {
    // A known status means the child has been reaped; its pid may then belong to another process
    // and must not be killed.
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits until the output holds `text` or the program ended.
  bool WaitOutput(const std::string& text) {
    // 3000 rounds of 10 ms, so a program that hangs fails the test after some 30 seconds.
    for (int i = 0; i < 3000; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      // Reads the output again, because the text may have been written between the read above and
      // the exit.
      if (Exited()) return Output().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Reaps the child at most once and keeps the result, so it can be called repeatedly. Death by a
  // signal is reported as the shell does: SIGKILL, number 9, gives 137.
  bool Exited() {
    int status = 0;
    if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_.has_value();
  }
  // Empty if the program is still running after about 30 seconds, so comparing it with an exit
  // code fails instead of hanging.
  std::optional<int> Wait() {
    for (int i = 0; i < 3000 && !Exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return status_;
  }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  // Must stay declared before output_, whose initializer uses its path.
  TempDir dir_;
  std::string output_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class FakeTMDBServer : public ::testing::Test {
 protected:
  // Runs before each test, on folders of that test alone. A certificate that cannot be made ends
  // the test here.
  void SetUp() override {
    auto made = testsupport::MakeCertificate(certs_.path());
    ASSERT_TRUE(made.ok()) << made.Summary();
    // The explicit length carries the data past its inner NUL: 3 + 7 + 1 + 5 bytes and the
    // literal's own terminator make 17. Text handling that stops at a NUL would show up in the
    // comparison.
    Write(images_.path() + "/poster.jpg", std::string("\xff\xd8\xff poster\0bytes", 17));
    Write(fixtures_.path() + "/movie_77.json", R"({"id":77,"title":"Own fixture"})");
  }

  // The folder with movie_77.json goes first and the shared fixtures second, so the cases below
  // can show that both are searched.
  std::vector<std::string> Args(int port, int image_port) const {
    return {"--port=" + std::to_string(port),
            "--fixtures=" + fixtures_.path(),
            "--fixtures=" + std::string(ZEQ_SUPPORT_DIR_FOR_TESTS),
            "--images=" + images_.path(),
            "--image-port=" + std::to_string(image_port),
            "--cert=" + certs_.path() + "/cert.pem",
            "--key=" + certs_.path() + "/key.pem"};
  }

  TempDir certs_;
  TempDir images_;
  TempDir fixtures_;
};

TEST_F(FakeTMDBServer, ServesFixturesAndImagesOnTheChosenPorts) {
  // Chosen beforehand, because the flags and the expected output both need the numbers.
  const int port = FreePort();
  const int image_port = FreePort();
  Program program(Args(port, image_port));
  const std::string origin = "https://127.0.0.1:" + std::to_string(image_port);
  // The program prints this line last, after both servers have started, so once it is there
  // requests can be sent.
  ASSERT_TRUE(program.WaitOutput("images " + origin + "\n")) << program.Output();
  EXPECT_NE(program.Output().find("api http://127.0.0.1:" + std::to_string(port) + "/3 key " + FakeTMDB::kAPIKey),
            std::string::npos)
      << program.Output();

  httplib::Client api("127.0.0.1", port);
  const std::string key = std::string("?api_key=") + FakeTMDB::kAPIKey;
  struct Case {
    std::string path;
    int status;
    std::string body_holds;
  };
  const Case api_cases[] = {
      {"/3/movie/77" + key, 200, "Own fixture"},  // the first folder
      {"/3/movie/550" + key, 200, "Fight Club"},  // the next one
      {"/3/movie/78" + key, 404, "could not be found"},
      {"/3/movie/77?api_key=wrong", 401, "Invalid API key"},
  };
  for (const Case& c : api_cases) {
    auto res = api.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_NE(res->body.find(c.body_holds), std::string::npos) << c.path << ": " << res->body;
  }

  httplib::Client images(origin);
  // Verification stays on, with the served certificate itself as the trusted one.
  images.set_ca_cert_path(certs_.path() + "/cert.pem");
  images.enable_server_certificate_verification(true);
  // The size part of the path does not change the answer. In the last path %2F decodes to a slash,
  // which the route's name pattern does not accept, so it ends in 404.
  const Case image_cases[] = {
      {"/t/p/original/poster.jpg", 200, std::string("\xff\xd8\xff poster\0bytes", 17)},
      {"/t/p/w500/poster.jpg", 200, std::string("\xff\xd8\xff poster\0bytes", 17)},
      {"/t/p/original/missing.jpg", 404, ""},
      {"/t/p/original/..%2Fcert.pem", 404, ""},
  };
  for (const Case& c : image_cases) {
    auto res = images.Get(c.path);
    ASSERT_TRUE(res) << c.path << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status == 200) {
      // Compared whole, unlike the API bodies, which need only contain the text.
      EXPECT_EQ(res->body, c.body_holds) << c.path;
      EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
    }
  }

  // A second copy on a port that is taken says so and ends.
  Program second(Args(port, FreePort()));
  // The image port is a fresh one, so only the API port collides. The exception reaches main,
  // which prints it and returns 1.
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Output().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << second.Output();

  // SIGINT ends it, and nothing listens on its ports afterwards.
  program.Signal(SIGINT);
  // The signal is blocked in the program and taken by sigwait, so main returns normally with 0
  // instead of dying from it.
  EXPECT_EQ(program.Wait(), 0) << program.Output();
  EXPECT_FALSE(api.Get("/3/movie/77" + key));
  EXPECT_FALSE(images.Get("/t/p/original/poster.jpg"));
}

TEST_F(FakeTMDBServer, RefusesIncompleteArguments) {
  // In order: not a number, above 65535, images without certificate and key, an unknown name, and
  // a flag without its dashes.
  const std::vector<std::vector<std::string>> cases = {
      {"--port=abc"}, {"--port=70000"}, {"--images=/tmp"}, {"--unknown=1"}, {"port=1"},
  };
  for (const auto& args : cases) {
    Program program(args);
    // 2 is the usage error alone; a server that cannot start gives 1 and a failed exec 127.
    EXPECT_EQ(program.Wait(), 2) << args[0];
    EXPECT_NE(program.Output().find("usage: "), std::string::npos) << program.Output();
  }
}

}  // namespace
}  // namespace testsupport
