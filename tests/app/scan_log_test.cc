// The summary of a scan pass as the real binary writes it: read back line by
// line, its statistics are a block of aligned lines, and a file name holding
// a line feed stays inside the one line that names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "support/fake_tmdb.h"
#include "support/temp_dir.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace app {
namespace {
namespace scan_log_test_cc {

namespace fs = std::filesystem;
using testing::ServiceProcess;

// Splits at each line feed and pushes whatever follows the last one, so "a\nb\n" gives "a", "b"
// and "", and an empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ScanLogE2E, PassSummaryIsABlockOfLines) {
  // The fake server and the home are declared before the service, so they are destroyed after it
  // and the process never outlives what it uses.
  testsupport::FakeTMDB tmdb;
  testsupport::TempDir home;
  // The folder under the home root bears the same name as the user id sent below, and the request
  // names the library relative to that folder.
  const fs::path movies = fs::path(home.path()) / "log-lines" / "Movies";
  fs::create_directories(movies);
  fs::copy_file(testsupport::TestVideo("feature.mkv"), movies / "Fight Club (1999).mkv");
  // Written raw, this name would start a log line of its own that reads like an event title.
  fs::copy_file(testsupport::TestVideo("text.mp4"), movies / "bad\n事件: forged.mkv");
  ServiceProcess service({{"TMDB_BASE_URL", tmdb.BaseURL()},
                          {"TMDB_API_KEY", testsupport::FakeTMDB::kAPIKey},
                          {"ZEQ_MOVIE_HOME_ROOT", home.path()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  auto res = service.Client().Post("/medialib", {{"X-Wq-User-Id", "log-lines"}, {"X-Wq-Device-Id", "d1"}},
                                   util::Json{{"path", "/Movies"}}.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  ASSERT_TRUE(service.WaitOutput("事件: 媒体库扫描完成", std::chrono::seconds(60))) << service.Output();
  // The title can reach the file before the rest of the summary, so the closing rule is waited for
  // as well.
  ASSERT_TRUE(service.WaitOutput("\n------------", std::chrono::seconds(5)));

  const std::vector<std::string> lines = Lines(service.Output());
  size_t title = 0;
  while (title < lines.size() && !lines[title].ends_with("事件: 媒体库扫描完成")) ++title;
  ASSERT_LT(title, lines.size());
  size_t end = title + 1;
  while (end < lines.size() && lines[end] != "------------") ++end;
  ASSERT_LT(end, lines.size()) << service.Output();
  // The frame leaves out both the title line and the closing rule.
  const std::vector<std::string> frame(lines.begin() + title + 1, lines.begin() + end);

  // The doubled backslash stands for two characters, a backslash and an n: the line feed has to
  // appear in its escaped form.
  const std::string warning = "媒体元数据解析失败: path=/Movies/bad\\n事件: forged.mkv error=";
  EXPECT_EQ(std::count_if(frame.begin(), frame.end(), [&](const std::string& l) { return l.starts_with(warning); }), 1)
      << service.Output();
  auto block = std::find(frame.begin(), frame.end(), "[扫描结果]");
  ASSERT_NE(block, frame.end()) << service.Output();
  EXPECT_EQ(*(block - 1), "");
  // Thirteen statistics, two to a line, the second column starting at one
  // place on every line, then the elapsed time.
  const std::regex row(R"(^(\w+): \S*( +)(\w+): \S*$)");
  const std::vector<std::string> first_labels = {"ScannedFiles", "ToAdd",      "ToDelete",
                                                 "ToRefresh",    "MetaFailed", "CacheHit"};
  std::vector<long> second_column;
  for (size_t i = 0; i < first_labels.size(); ++i) {
    const std::string& line = *(block + 1 + i);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, row)) << line;
    EXPECT_EQ(m[1], first_labels[i]) << line;
    EXPECT_GE(m[2].length(), 4) << line;
    // Group 3 is the second label, so its position is the column where it starts.
    second_column.push_back(m.position(3));
  }
  // A set drops duplicates, so a size of one means that the column is the same on each line.
  EXPECT_EQ(std::set<long>(second_column.begin(), second_column.end()).size(), 1u);
  // "ScannedFiles: 2" is 15 characters long, so a second column at 19 would need 4 spaces here and
  // 6 after the 13 characters of "MetaFailed: 1".
  EXPECT_EQ(*(block + 1), "ScannedFiles: 2" + std::string(second_column[0] - 15, ' ') + "ExistingFiles: 0");
  EXPECT_EQ(*(block + 5), "MetaFailed: 1" + std::string(second_column[0] - 13, ' ') + "MetaSkipped: 0");
  EXPECT_EQ(*(block + 7), "Error: ");
  EXPECT_TRUE((block + 8)->starts_with("耗时: ")) << *(block + 8);
  // This looks at the whole output, not just the frame, so a forged line before or after the
  // summary fails too.
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("事件: forged")) << line;
}

}  // namespace scan_log_test_cc
}  // namespace
}  // namespace app
