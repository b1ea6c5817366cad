/*
 * Checks the JSON bodies and statuses that the response helpers write, the log record of an
 * internal error, and how the user id is read from a request. RunHandler gives a helper a context
 * of its own and returns what was written, so no server is needed. The logging test instead hooks
 * into the main logger and searches the captured records.
 */
#include "http/response.h"

#include <gtest/gtest.h>

#include "http/harness.h"
#include "logging/capture.h"
#include "logging/main_logger.h"

namespace http {
namespace {
namespace response_test_cc {

struct Answer {
  int status;
  std::string body;
};

// Runs `fn` as the only handler of a chain and returns copies of status and body, which outlive
// the context.
Answer RunHandler(const std::function<void(Context&)>& fn) {
  auto req = testing::MakeRequest("GET", "/");
  HandlersChain chain{fn};
  Context c(req, &chain, {}, "127.0.0.1", util::Context::Background());
  c.Next();
  return {c.Status(), c.ResponseBody()};
}

TEST(Response, EnvelopeShapes) {
  struct Case {
    const char* name;
    std::function<void(Context&)> fn;
    int status;
    const char* body;
  };
  // Captured by reference in the cases below, so it has to live until the loop has run them.
  const util::Error boom("boom");
  // Bodies are compared as exact text, so the order of the keys counts as well. An error envelope
  // keeps an empty message and puts the text in error; a given cause is appended after a colon, as
  // in "invalid request: boom".
  const Case cases[] = {
      {"success", [](Context& c) { Success(c); }, 200, R"({"code":200,"message":"Success"})"},
      {"default", [](Context& c) { SuccessWithDefault(c); }, 200, R"({"code":200,"message":"Success"})"},
      {"data list",
       [](Context& c) {
         // The data is the whole body here, with no code or message around it; null data likewise
         // gives a bare null.
         SuccessWithData(c, util::Json::array({1, 2}));
       },
       200, "[1,2]"},
      {"data null", [](Context& c) { SuccessWithData(c, nullptr); }, 200, "null"},
      {"error", [](Context& c) { Error(c, 409, "taken"); }, 409, R"({"code":409,"message":"","error":"taken"})"},
      {"not found", [](Context& c) { NotFound(c, "media not found"); }, 404,
       R"({"code":404,"message":"","error":"media not found"})"},
      {"bad request", [&](Context& c) { BadRequestWithError(c, "invalid request", boom); }, 400,
       R"({"code":400,"message":"","error":"invalid request: boom"})"},
      {"validation", [&](Context& c) { ValidationErrorWithError(c, boom); }, 400,
       R"({"code":400,"message":"","error":"invalid request: boom"})"},
      {"internal", [&](Context& c) { InternalServerErrorWithError(c, boom); }, 500,
       R"({"code":500,"message":"","error":"boom"})"},
  };
  for (const Case& c : cases) {
    Answer a = RunHandler(c.fn);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.body, c.body) << c.name;
  }
  // Converting a Response directly does wrap the data in the envelope, and its empty error is left
  // out.
  util::Json with_data = Response{200, "Success", util::Json{{"a", 1}}, ""};
  EXPECT_EQ(util::DumpJson(with_data), R"({"code":200,"message":"Success","data":{"a":1}})");
}

TEST(Response, InternalErrorIsLoggedFramed) {
  auto capture = std::make_shared<logging::CaptureHook>();
  logging::MainLogger()->AddHook(capture);
  RunHandler([](Context& c) { InternalServerErrorWithError(c, util::Error("boom")); });
  bool found = false;
  // The hook may have caught other records too, so one at error level containing the framed text
  // is enough.
  for (const auto& record : capture->records()) {
    if (record.level == logging::Level::kError &&
        record.message.find("事件: 接口内部错误\n错误: boom") != std::string::npos) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The chain is empty and never run: the id depends only on the key uid, and is "" until that is
// set.
TEST(Response, UserIDComesFromTheRequestKey) {
  auto req = testing::MakeRequest("GET", "/");
  HandlersChain chain;
  Context c(req, &chain, {}, "127.0.0.1", util::Context::Background());
  EXPECT_EQ(GetUserID(c), "");
  c.Set("uid", "42");
  EXPECT_EQ(GetUserID(c), "42");
}

}  // namespace response_test_cc
}  // namespace
}  // namespace http
