/*
 * Feeds paths through the rules, builds title candidates from the resulting context and compares
 * them with the expected ones. Each candidate is flattened to one string, so a mismatch in value,
 * source, role, score or rule shows up in a single comparison. The lists compare element by
 * element, which makes the order of the candidates part of what is tested. The last test looks up
 * the file's segment index directly, without building.
 */
#include <gtest/gtest.h>

#include "medianame/candidate/build.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace candidates_test_cc {

// "value source role score rule" of each candidate after building.
std::vector<std::string> Built(model::ParseContext& ctx) {
  // Build fills ctx in place, so a caller that keeps its context can still look at the segment
  // parses afterwards.
  candidate::Build(ctx);
  std::vector<std::string> out;
  for (const model::TitleCandidate& c : ctx.Candidates) {
    out.push_back(c.Value + " " + c.Source + " " + c.Role + " " + std::to_string(c.Score) + " " + std::string(c.Rule));
  }
  return out;
}

std::vector<std::string> BuiltFor(std::string_view path) {
  model::ParseContext ctx = testing::RunRules(path);
  return Built(ctx);
}

TEST(CandidatesTest, Paths) {
  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  // The order is not by score alone: Hero, a secondary at 79, stands after the parent's primary at
  // 70. An empty list means that the path yields no title at all.
  const std::vector<Case> cases = {
      {"Movies/1080p.mkv", {}},
      {"某剧/01-12/05.mkv", {"某剧 ancestor primary 45 candidate.local_cleaned_tokens"}},
      {"某剧/Movies/05.mkv", {"某剧 ancestor primary 45 candidate.local_cleaned_tokens"}},
      {"评分Top250电影合集/某片.mkv", {"某片 file primary 80 candidate.compose_refined_file_title"}},
      {"评分Top250电影合集.mkv", {"评分Top250电影合集 file primary 80 candidate.compose_refined_file_title"}},
      {"01-12.mkv", {}},
      {"流浪地球 (The Wandering Earth).mkv",
       {"流浪地球 file primary 80 candidate.compose_refined_file_title",
        "The Wandering Earth file secondary 78 candidate.local_title_run",
        "流浪地球 The Wandering Earth file secondary 79 candidate.compose_title_runs"}},
      {"The Wandering Earth 2019 流浪地球.mkv",
       {"The Wandering Earth file primary 80 candidate.compose_refined_file_title",
        "流浪地球 file secondary 78 candidate.compose_bilingual_year_title",
        "流浪地球 The Wandering Earth file secondary 77 candidate.compose_bilingual_year_title"}},
      {"某导演电影合集/某导演2002英雄Hero.mkv",
       {"英雄 file primary 80 candidate.collection_owner_prefix_trimmed",
        "某导演电影合集 parent primary 70 candidate.local_cleaned_tokens",
        "Hero file secondary 79 candidate.collection_owner_bilingual_split",
        "英雄 Hero file secondary 78 candidate.collection_owner_bilingual_split"}},
      {"某导演电影合集/某导演英雄.mkv",
       {"某导演英雄 file primary 80 candidate.compose_refined_file_title",
        "某导演电影合集 parent primary 70 candidate.local_cleaned_tokens"}},
      {"Show/Behind the Scenes",
       {"Behind the Scenes file primary 80 candidate.compose_refined_file_title",
        "Show parent primary 70 candidate.local_cleaned_tokens"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuiltFor(c.path), c.want) << c.path;
}

TEST(CandidatesTest, DedupeKeepsFirstOfEachValueAndSource) {
  model::ParseContext ctx = testing::RunRules("Hero/Hero.mkv");
  ctx.Traced = true;  // the segments' copies are kept for a trace
  // Both entries have the value Hero and survive because one comes from the file and the other
  // from the parent.
  std::vector<std::string> built = Built(ctx);
  EXPECT_EQ(built, (std::vector<std::string>{"Hero file primary 80 candidate.compose_refined_file_title",
                                             "Hero parent primary 70 candidate.local_cleaned_tokens"}));
  for (const model::SegmentParse& parse : ctx.SegmentParses) EXPECT_EQ(parse.Candidates.size(), 1u);
}

// The index counts from zero, so a/b/x.mkv gives 2. A path without segments gives -1, which must
// not be used as an index.
TEST(CandidatesTest, FileIndex) {
  EXPECT_EQ(candidate::FileSegmentIndex(testing::ContextFor("a/b/x.mkv")), 2);
  EXPECT_EQ(candidate::FileSegmentIndex(testing::ContextFor("a/b")), 1);
  EXPECT_EQ(candidate::FileSegmentIndex(testing::ContextFor("/")), -1);
}

}  // namespace candidates_test_cc
}  // namespace
}  // namespace medianame
