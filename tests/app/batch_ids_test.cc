/*
 * Posts lists of ids and paths to a running service and checks the status, the exact error text,
 * the order of the items and the counts. The fixture adds film rows and pastes list bodies
 * together as plain text, which lets a test send repeated, oversized or wrongly typed elements.
 * Two tests go through the fixture's Send. The other two write HTTP to a socket themselves,
 * because one reads the answer before the body is sent whole and the other hangs up before an
 * answer comes.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/media_api_fixture.h"
#include "http/raw_client.h"
#include "media/domain/media_item.h"
#include "util/text.h"

// Routes that take a list of ids, through the real binary: each id counted
// once, at most 500 of them, the preview's items read at once, and a preview
// that stops when its client has gone.
namespace app {
namespace {
namespace batch_ids_test_cc {

using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;

// Builds the films and the list texts for the tests below. Films stores real rows, while List,
// Repeat and Paths only make text and touch no database.
class BatchIDsE2E : public MediaAPITest {
 protected:
  // `n` films of the user, with their ids as JSON numbers.
  std::vector<std::string> Films(int n) {
    // The year in the path repeats after 100 films, so the number behind it keeps paths distinct:
    // film 0 is Film.1900.0.mkv and film 100 is Film.1900.100.mkv.
    std::vector<media::domain::MediaItem> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(Item(kMediaItemTypeMovie, "Film " + std::to_string(i),
                           "/Movies/Film." + std::to_string(1900 + i % 100) + "." + std::to_string(i) + ".mkv"));
    }
    std::vector<std::string> ids;
    for (const auto& item : Add(std::move(items))) ids.push_back(std::to_string(item.ID));
    return ids;
  }
  // Elements are pasted as they stand: ids become bare JSON numbers, and a caller with strings
  // must bring the quotes, as Paths does.
  static std::string List(const std::vector<std::string>& ids) { return "[" + util::Join(ids, ",") + "]"; }
  static std::vector<std::string> Repeat(const std::string& id, size_t n) { return std::vector<std::string>(n, id); }
  // `n` paths of no film, each `size` bytes long, as a JSON list.
  static std::string Paths(int n, size_t size = 20) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      std::string path = "/Nowhere/" + std::to_string(i) + ".mkv";
      // Pads with x up to `size`: "/Nowhere/0.mkv" has 14 bytes and gets six more for a size of
      // 20. The min keeps the unsigned subtraction from wrapping when the path is already longer.
      // The two quotes come on top of `size`.
      paths.push_back("\"" + path + std::string(size - std::min(size, path.size()), 'x') + "\"");
    }
    return List(paths);
  }
};

TEST_F(BatchIDsE2E, IdsAreCappedAndCountedOnce) {
  const std::vector<std::string> films = Films(3);
  const std::string& f = films[0];
  const std::string& g = films[1];
  std::vector<std::string> too_many;
  // One more than the limit, and all distinct, so counting repeated ids once cannot bring the list
  // back under 500.
  for (int i = 1; i <= 501; ++i) too_many.push_back(std::to_string(i));
  const std::string capped_ids = Invalid("ids must hold at most 500 items");
  const std::string capped_media = Invalid("mediaIds must hold at most 500 items");
  const std::string not_ids = Invalid("mediaIds must be a list of non-negative integers");
  const std::string out_of_range = Invalid("mediaIds must hold numbers between 1 and 9223372036854775807");
  std::string bindings;
  for (int i = 1; i <= 501; ++i) {
    bindings += std::string(i > 1 ? "," : "") + R"({"mediaId":)" + std::to_string(i) + R"(,"episodeNumber":)" +
                std::to_string(i) + "}";
  }
  struct Case {
    std::string path;
    std::string body;
    std::string answer;
  };
  // The two largest numbers part the two messages: 18446744073709551616 is 2^64, fits no 64-bit
  // integer and is answered as no integer at all, while 9223372036854775808 is 2^63, still an
  // unsigned integer but one past the range. Likewise 0 is non-negative yet below 1, so it gets
  // the range message.
  const Case cases[] = {
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":)" + List(too_many) + "}", capped_media},
      {"/media/batch/delete", R"({"ids":)" + List(too_many) + "}", capped_ids},
      {"/media/batch/restore", R"({"ids":)" + List(too_many) + "}", capped_ids},
      {"/media/batch/permanent-delete", R"({"ids":)" + List(too_many) + "}", capped_ids},
      {"/media/manual-scrape/tv-season", R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[)" + bindings + "]}",
       Invalid("bindings must hold at most 500 items")},
      {"/media/batch/delete-by-path", R"({"paths":)" + Paths(501) + "}", Invalid("paths must hold at most 500 items")},
      {"/media/batch/permanent-delete-by-path", R"({"paths":)" + Paths(501) + "}",
       Invalid("paths must hold at most 500 items")},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":")" + f + R"("})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[")" + f + R"("]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[1.5]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[-1]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[null]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[true]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[[1]]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":{"0":1}})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[18446744073709551616]})", not_ids},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[0]})", out_of_range},
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":[9223372036854775808]})", out_of_range},
      {"/media/manual-scrape/parse-preview", "[" + f + "]", Invalid("request body must be a JSON object")},
  };
  for (const Case& c : cases) {
    auto res = Send("POST", c.path, c.body);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 400) << c.path << " " << c.body.substr(0, 80);
    // The whole body is compared, so a change in the wording of an error breaks this test.
    EXPECT_EQ(res->body, c.answer) << c.path << " " << c.body.substr(0, 80);
  }

  // Repeated ids are previewed once, where they first came.
  auto preview = Send("POST", "/media/manual-scrape/parse-preview",
                      R"({"mediaIds":[)" + g + "," + f + "," + g + "," + f + "," + g + "]}");
  ASSERT_EQ(preview->status, 200) << preview->body;
  util::Json items = Body(preview)["items"];
  // Five ids, g f g f g, leave two items. g leads although it was added after f, which shows that
  // the order is the request's.
  ASSERT_EQ(items.size(), 2u) << preview->body;
  EXPECT_EQ(std::to_string(items[0]["mediaId"].get<uint64_t>()), g);
  EXPECT_EQ(std::to_string(items[1]["mediaId"].get<uint64_t>()), f);

  // Another user's film is unknown to this user, repeated or not.
  auto other = NewOperator(user_ + "-other");
  media::domain::MediaItem their_film = Item(kMediaItemTypeMovie, "Theirs", "/T.mkv");
  // The row's owner is set by hand, since Item is called on this user's fixture; the row is then
  // added through the other user's operator.
  their_film.UserID = other->UserID;
  const std::string theirs = std::to_string(Add({their_film}, other.get())[0].ID);
  // The second body puts the user's own film first: one unknown id refuses the whole request, with
  // no partial preview.
  for (const std::string& body : {R"({"mediaIds":[)" + theirs + "]}", R"({"mediaIds":[)" + f + "," + theirs + "]}"}) {
    auto refused = Send("POST", "/media/manual-scrape/parse-preview", body);
    EXPECT_EQ(refused->status, 404) << body;
    EXPECT_EQ(refused->body, R"({"code":404,"message":"","error":"media not found"})") << body;
  }

  // A batch command counts each row once.
  auto trashed = Send("POST", "/media/batch/delete", R"({"ids":[)" + films[2] + "," + films[2] + "]}");
  ASSERT_EQ(trashed->status, 200) << trashed->body;
  // The same id twice moves one row to the trash, and the count speaks of rows, not of ids sent.
  EXPECT_EQ(Body(trashed)["count"], 1) << trashed->body;
}

// A list body is bounded by what its route takes before a byte of it is
// parsed: the most ids, or paths of a kilobyte, fit; a larger body is 413,
// whatever it would have held.
TEST_F(BatchIDsE2E, ListBodiesAreBoundedBeforeTheyAreRead) {
  // Copied, not bound by reference: the vector that Films returns is gone after this statement.
  const std::string f = Films(1)[0];
  struct Case {
    std::string path;
    std::string body;
    int status;
  };
  // The limit is on bytes, not on distinct ids. The 500 ids of 19 digits make a body of 10009
  // bytes and pass; the same id 5000 times makes 100009 bytes and is refused, though it names a
  // single row. The 500 paths of 1000 bytes come to about half a megabyte and must still fit.
  const Case cases[] = {
      {"/media/manual-scrape/parse-preview", R"({"mediaIds":)" + List(Repeat(f, 200'000)) + "}", 413},
      {"/media/batch/delete", R"({"ids":)" + List(Repeat("9223372036854775807", 500)) + "}", 200},
      {"/media/batch/delete", R"({"ids":)" + List(Repeat("9223372036854775807", 5'000)) + "}", 413},
      {"/media/batch/delete-by-path", R"({"paths":)" + Paths(500, 1000) + "}", 200},
      {"/media/batch/permanent-delete-by-path", R"({"paths":)" + Paths(500, 1000) + "}", 200},
      {"/media/batch/delete-by-path", R"({"paths":)" + Paths(600'000) + "}", 413},
      {"/media/batch/permanent-delete-by-path", R"({"paths":)" + Paths(600'000) + "}", 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " of " + std::to_string(c.body.size()) + " bytes");
    // The answer may come before the body is sent whole: the client sends
    // the head and what the route would take, then reads.
    http::testing::RawClient raw(service_->port());
    // Content-Length announces the full body in each case, but where 413 is expected only the
    // first 65536 bytes follow. An answer then proves that the service did not wait for the rest.
    raw.Send("POST " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + user_ +
             "\r\nX-Wq-Device-Id: d1\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(c.body.size()) + "\r\n\r\n" + c.body.substr(0, c.status == 200 ? c.body.size() : 1 << 16));
    // The head is read first for the status; the text of a refusal may arrive later and is waited
    // for on its own.
    ASSERT_TRUE(raw.ReadUntil("\r\n\r\n")) << raw.received();
    EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 " + std::to_string(c.status))) << raw.received().substr(0, 300);
    if (c.status == 413) {
      EXPECT_TRUE(raw.ReadUntil("413 request body too large")) << raw.received();
    }
  }
}

TEST_F(BatchIDsE2E, PreviewOfTheMostIdsAnswersEachInOrder) {
  std::vector<std::string> films = Films(500);
  // Reversed, so that answers given in the order the films were added would fail the comparison
  // below.
  std::reverse(films.begin(), films.end());
  auto preview = Send("POST", "/media/manual-scrape/parse-preview", R"({"mediaIds":)" + List(films) + "}");
  ASSERT_EQ(preview->status, 200) << preview->body.substr(0, 200);
  util::Json items = Body(preview)["items"];
  ASSERT_EQ(items.size(), 500u);
  for (size_t i = 0; i < films.size(); ++i) {
    // Stops at the first item out of place, since one shift would make all the later ones fail
    // too.
    ASSERT_EQ(std::to_string(items[i]["mediaId"].get<uint64_t>()), films[i]) << i;
    EXPECT_EQ(items[i]["parse"]["type"], "movie") << i;
  }
}

TEST_F(BatchIDsE2E, PreviewStopsWhenItsClientHasGone) {
  // As many ids as a request may hold, to leave the preview work to do after the client has hung
  // up.
  const std::string body = R"({"mediaIds":)" + List(Films(500)) + "}";
  const std::string request =
      "POST /media/manual-scrape/parse-preview HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + user_ +
      "\r\nX-Wq-Device-Id: d1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  // A bare socket lets the test choose the moment at which the connection closes.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(service_->port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The request must go out whole, or the service would be left waiting for the body instead of
  // starting the preview. MSG_NOSIGNAL turns a broken connection into a failed send, where SIGPIPE
  // would end the test process.
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ::close(fd);  // gone before any answer
  // With the connection closed, no answer can be read, so the service's log is where the outcome
  // shows.
  EXPECT_TRUE(service_->WaitOutput("items; preview stopped", std::chrono::seconds(30))) << service_->Output();
  const std::string output = service_->Output();
  const size_t stopped = output.find("items; preview stopped");
  ASSERT_NE(stopped, std::string::npos);
  // Cuts out the one log entry: from the last "[HTTP]" before the phrase up to the phrase itself.
  // The checks below then cannot be met by the entry of some other request.
  const std::string line = output.substr(output.rfind("[HTTP]", stopped), stopped - output.rfind("[HTTP]", stopped));
  // 499 is the status logged for a client that left; it is looked for between the bars, so that a
  // 499 elsewhere in the entry does not count.
  EXPECT_NE(line.find("| 499 |"), std::string::npos) << line;
  EXPECT_NE(line.find("\"/media/manual-scrape/parse-preview\""), std::string::npos) << line;
  EXPECT_NE(line.find("client went away after "), std::string::npos) << line;
}

}  // namespace batch_ids_test_cc
}  // namespace
}  // namespace app
