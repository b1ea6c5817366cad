/*
 * Serves a ten-byte file whose digits equal their own offsets, so each body shows which bytes were
 * cut. The handlers open the file and pass the descriptor to File, and a JSON route shows an
 * answer that ignores Range. A table of requests then checks status, body and Content-Range.
 */
#include "http/file_response.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "http/harness.h"
#include "support/temp_dir.h"

namespace http {
namespace {
namespace file_response_test_cc {

using testing::ServedEngine;

// Byte ranges are the file answer's own: other answers are never cut, and a
// Range the file answer cannot serve as one range gets the whole file.
TEST(FileResponse, RangesApplyOnlyToFileAnswers) {
  testsupport::TempDir tmp;
  const std::string file = tmp.path() + "/poster.jpg";
  std::ofstream(file) << "0123456789";
  Engine engine;
  // File takes over the descriptor it is given, so each request opens its own.
  auto open_file = [](const std::string& path) { return util::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); };
  engine.Root().GET("/file", [&](Context& c) { ASSERT_TRUE(File(c, open_file(file), "image/jpeg")); });
  // The answer reads the open file, whatever becomes of its name.
  engine.Root().GET("/unlinked", [&](Context& c) {
    const std::string copy = tmp.path() + "/copy.jpg";
    std::ofstream(copy) << "0123456789";
    util::UniqueFd fd = open_file(copy);
    // An open descriptor keeps the contents readable after the name is gone.
    ASSERT_EQ(::unlink(copy.c_str()), 0);
    ASSERT_TRUE(File(c, std::move(fd), "image/jpeg"));
  });
  engine.Root().GET("/json", [](Context& c) { c.JSON(400, {{"code", 400}, {"error", "invalid request"}}); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();

  struct Case {
    const char* path;
    const char* range;
    int status;
    const char* body;
    const char* content_range;
  };
  // Both ends of a range are inclusive, so 2-5 is four bytes, and an end past the file is clipped:
  // 8-100 becomes 8-9. A start of 10 equals the size and leaves nothing to send, hence 416, as
  // does a suffix of zero bytes.
  const Case cases[] = {
      {"/file", "bytes=2-5", 206, "2345", "bytes 2-5/10"},
      {"/file", "bytes=7-", 206, "789", "bytes 7-9/10"},
      {"/file", "bytes=-3", 206, "789", "bytes 7-9/10"},
      {"/file", "bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"/file", "bytes=0-1,4-5", 200, "0123456789", ""},
      {"/file", "bytes=10-", 416, "416 range not satisfiable", "bytes */10"},
      {"/file", "bytes=-0", 416, "416 range not satisfiable", "bytes */10"},
      {"/unlinked", "", 200, "0123456789", ""},
      {"/unlinked", "bytes=3-4", 206, "34", "bytes 3-4/10"},
      {"/json", "bytes=0-3", 400, R"({"code":400,"error":"invalid request"})", ""},
  };
  for (const Case& c : cases) {
    auto res = client.Get(c.path, {{"Range", c.range}});
    ASSERT_TRUE(res) << c.range;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.range;
    EXPECT_EQ(res->body, c.body) << c.path << " " << c.range;
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range) << c.path << " " << c.range;
  }
}

}  // namespace file_response_test_cc
}  // namespace
}  // namespace http
