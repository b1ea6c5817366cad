/*
 * Runs JSON bodies and query parameters through Binder and checks the bound values as well as the
 * exact error text. Requests and contexts are built by hand, so no server runs. BindBody applies
 * one chain of rules to a Bound and reduces the outcome to a string, empty for success, which the
 * two body tests compare. The query test makes its own Context and binds from it twice.
 */
#include "http/binding.h"

#include <gtest/gtest.h>

#include "http/harness.h"

namespace http {
namespace {
namespace binding_test_cc {

// count starts at -1, a value no body here sends for it, so a field left alone can be told from a
// bound one.
struct Bound {
  std::string name;
  int64_t count = -1;
  uint64_t id = 0;
  bool flag = false;
  std::vector<uint64_t> ids;
  std::optional<std::string> note;
};

// Returns the error message, or an empty string when all rules pass. A failure must also carry
// kErrInvalidRequest, which is checked here for each caller.
std::string BindBody(const std::string& body, Bound* out) {
  auto req = testing::MakeRequest("POST", "/");
  req.body = body;
  HandlersChain chain;
  Context c(req, &chain, {}, "127.0.0.1", util::Context::Background());
  Binder b = Binder::JSONBody(c);
  // The first broken rule is the one reported: an empty name breaks both Required and OneOf, and
  // the expected text is "name is required".
  b.Required("name", &out->name)
      .Optional("count", &out->count)
      .Optional("id", &out->id)
      .Optional("flag", &out->flag)
      .Optional("ids", &out->ids)
      .Optional("note", &out->note)
      .OneOf("name", out->name, {"a", "b"});
  auto status = b.Status();
  if (status) return "";
  EXPECT_TRUE(status.error().Is(util::kErrInvalidRequest));
  return status.error().message();
}

TEST(Binder, JSONBodyDetails) {
  struct Case {
    const char* body;
    const char* error;
  };
  // For a required name an empty string and null count as missing, while the unknown key "other"
  // is passed over.
  const Case cases[] = {
      {R"({"name":"a"})", ""},
      {R"({"name":"a","count":-3,"id":9,"flag":true,"ids":[1,2],"note":"n","other":1})", ""},
      {R"({})", "name is required"},
      {R"({"name":""})", "name is required"},
      {R"({"name":null})", "name is required"},
      {R"({"name":7})", "name must be a string"},
      {R"({"name":"c"})", "name must be one of a b"},
      {R"({"name":"a","count":"3"})", "count must be an integer"},
      {R"({"name":"a","id":-1})", "id must be a non-negative integer"},
      {R"({"name":"a","flag":1})", "flag must be a boolean"},
      {R"({"name":"a","ids":[1,"x"]})", "ids must be a list of non-negative integers"},
      {R"([1])", "request body must be a JSON object"},
      {R"({"name":"a\u0000x"})", "name must not contain NUL characters"},
      {R"({"name":"a","note":"\u0000"})", "note must not contain NUL characters"},
  };
  for (const Case& c : cases) {
    Bound out;
    EXPECT_EQ(BindBody(c.body, &out), c.error) << c.body;
  }
  Bound out;
  // rfind at position 0 can match only at the start, so this tests the prefix and leaves the
  // wording after it open.
  EXPECT_EQ(BindBody("{", &out).rfind("invalid JSON body: ", 0), 0u);
  // The brackets are balanced, so depth is the only thing wrong with this JSON.
  std::string deep = R"({"name":"a","note":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(BindBody(deep, &out), "invalid JSON body: JSON nesting is deeper than 64");
}

TEST(Binder, JSONBodyValues) {
  Bound out;
  ASSERT_EQ(BindBody(R"({"name":"b","count":-3,"id":9,"flag":true,"ids":[1,2],"note":"n"})", &out), "");
  EXPECT_EQ(out.name, "b");
  EXPECT_EQ(out.count, -3);
  EXPECT_EQ(out.id, 9u);
  EXPECT_TRUE(out.flag);
  EXPECT_EQ(out.ids, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(out.note, "n");
  // Keys that are absent leave their targets as they were.
  Bound absent;
  ASSERT_EQ(BindBody(R"({"name":"a"})", &absent), "");
  EXPECT_EQ(absent.count, -1);
  EXPECT_FALSE(absent.note);
}

TEST(Binder, QueryValues) {
  auto req = testing::MakeRequest("GET", "/");
  // The repeated ids gather into one list in order. The bad size does not disturb the first
  // binder, which never asks for it.
  req.params = {{"page", "2"}, {"size", "x"}, {"ids", "3"}, {"ids", "4"}, {"deep", "true"}};
  HandlersChain chain;
  Context c(req, &chain, {}, "127.0.0.1", util::Context::Background());
  int page = 1;
  bool deep = false;
  std::vector<uint64_t> ids;
  auto ok = Binder::Query(c).Optional("page", &page).Optional("deep", &deep).Required("ids", &ids).Status();
  EXPECT_TRUE(ok);
  EXPECT_EQ(page, 2);
  EXPECT_TRUE(deep);
  EXPECT_EQ(ids, (std::vector<uint64_t>{3, 4}));
  int size = 20;
  auto bad = Binder::Query(c).Optional("size", &size).Status();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "size must be an integer");
  // A failed conversion leaves the caller's default in place.
  EXPECT_EQ(size, 20);
}

}  // namespace binding_test_cc
}  // namespace
}  // namespace http
