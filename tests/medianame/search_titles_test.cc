/*
 * Checks how title candidates are put in order and turned into the list of titles to search for.
 * Candidates with a role, source, segment and score go in; titles come out split by script,
 * extended with aliases and freed of duplicates, and the tests compare them as one joined string.
 * Order matters throughout, both in the expected lists and in the input, since some results change
 * when the same candidates arrive the other way round. The sorting tests stand apart: the search
 * helper does not call SortCandidates itself.
 */
#include "medianame/postprocess/search_titles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "medianame/options.h"
#include "medianame/postprocess/apply.h"
#include "medianame/postprocess/stable_sort.h"

namespace medianame {
namespace {
namespace search_titles_test_cc {

using model::TitleCandidate;

// The parameters are not in the order of the struct: role comes before source here, and segment
// before score. The braces fill the fields by position, and both pairs share a type, so a swap
// would compile without complaint.
TitleCandidate Cand(std::string value, std::string role = "primary", std::string source = "file", int segment = 0,
                    int score = 80) {
  return {std::move(value), std::move(source), std::move(role), score, segment, "candidate.local_cleaned_tokens"};
}

// An empty list gives an empty string, which the table uses to expect no titles.
std::string Join(const std::vector<std::string>& titles) {
  std::string out;
  for (const std::string& t : titles) out += (out.empty() ? "" : " | ") + t;
  return out;
}

// Uses the default aliases and noise words, so the expected titles depend on those defaults as
// well as on the code.
std::string Search(const std::vector<TitleCandidate>& candidates) {
  Options o = DefaultOptions();
  const postprocess::NoiseWords noise(o.NoiseWords);
  return Join(postprocess::BuildSearchTitles(candidates, o.AliasMap, noise));
}

TEST(SearchTitlesTest, Table) {
  struct Case {
    std::vector<TitleCandidate> candidates;
    std::string want;
  };
  // A mixed title gives its Han part, its Latin part, then the whole. 流浪地球 and The Wandering Earth
  // are also joined when they are two candidates of the same file segment, while 死神 and BLEACH,
  // from file and parent, stay apart. The alias for Bleach Sennen Kessen Hen depends on case.
  // Between secondary titles, Matrix gives way to The Matrix Reloaded, which holds it as a whole
  // word, but not to Matrixes.
  const std::vector<Case> cases = {
      {{Cand("流浪地球 The Wandering Earth")}, "流浪地球 | The Wandering Earth | 流浪地球 The Wandering Earth"},
      {{Cand("流浪地球"), Cand("The Wandering Earth", "secondary")},
       "流浪地球 | The Wandering Earth | 流浪地球 The Wandering Earth"},
      {{Cand("死神"), Cand("BLEACH", "secondary", "parent", 1)}, "死神 | BLEACH"},
      {{Cand("Bleach Sennen Kessen Hen")}, "Bleach Sennen Kessen Hen | BLEACH 千年血戦篇"},
      {{Cand("bleach sennen kessen hen")}, "bleach sennen kessen hen"},
      {{Cand("七龙珠")}, "七龙珠 | 龙珠"},
      {{Cand("2012 世界末日")}, "世界末日 | 2012 世界末日"},
      {{Cand("12 Monkeys")}, "12 Monkeys"},
      {{Cand("300 SPARTA")}, "SPARTA | 300 SPARTA"},
      {{Cand("鬼灭之刃 2")}, "鬼灭之刃 2 | 鬼灭之刃"},
      {{Cand("名侦探柯南 1000")}, "名侦探柯南 1000"},
      {{Cand("寄生虫 기생충")}, "기생충 | 寄生虫 | 기생충 寄生虫"},
      {{Cand("寄生虫 기생충 2")}, "기생충 2 | 寄生虫2 | 기생충 2 寄生虫2"},
      {{Cand("寄生虫 기생충 21")}, "기생충 | 寄生虫 | 기생충 寄生虫"},
      {{Cand("龙珠", "secondary"), Cand("龙珠超", "secondary")}, "龙珠超"},
      {{Cand("龙珠"), Cand("龙珠2", "secondary")}, "龙珠 | 龙珠2"},
      {{Cand("Matrix", "secondary"), Cand("The Matrix Reloaded", "secondary")}, "The Matrix Reloaded"},
      {{Cand("Matrix", "secondary"), Cand("Matrixes", "secondary")}, "Matrix | Matrixes"},
      {{Cand("Title"), Cand("title", "secondary", "parent", 1)}, "Title"},
      {{Cand("某剧 S02"), Cand("某剧", "primary", "parent", 1)}, "某剧"},
      {{Cand("1080p")}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The last case has no candidates, so the first element may not be read for its label.
    std::string label = c.candidates.empty() ? "(none)" : c.candidates[0].Value;
    EXPECT_EQ(Search(c.candidates), c.want) << label;
  }
}

// The same two candidates give different lists by order. A compact 龙珠超 that comes first is dropped
// in favour of the later spaced form; when it comes second, it is kept at the end.
TEST(SearchTitlesTest, CompactAliasShadowedByLaterSpacedForm) {
  EXPECT_EQ(Search({Cand("龙珠超"), Cand("龙珠 超 Dragon Ball", "primary", "parent", 1)}),
            "龙珠 超 | Dragon Ball | 龙珠 超 Dragon Ball");
  EXPECT_EQ(Search({Cand("龙珠 超 Dragon Ball"), Cand("龙珠超", "primary", "parent", 1)}),
            "龙珠 超 | Dragon Ball | 龙珠 超 Dragon Ball | 龙珠超");
}

TEST(SearchTitlesTest, YearSupplementAndArcs) {
  Options o = DefaultOptions();
  const postprocess::NoiseWords noise(o.NoiseWords);
  // The part after the year supplement moves to the front and the full title stays behind it.
  // Without a leading year, as in the next check, the order is left alone.
  EXPECT_EQ(Join(postprocess::PrioritizeYearSupplementSuffixSearchTitles({"2021附映篇 某剧场版"}, noise)),
            "某剧场版 | 2021附映篇 某剧场版");
  EXPECT_EQ(Join(postprocess::PrioritizeYearSupplementSuffixSearchTitles({"某剧场版", "附映篇"}, noise)),
            "某剧场版 | 附映篇");
  model::ParseOutcome episode;
  episode.MediaType = "episode";
  model::ParseOutcome movie;
  movie.MediaType = "movie";
  const std::vector<std::string> arc = {"七龙珠 - 布欧篇"};
  // For an episode, the title is cut before the arc name, giving 七龙珠, and its alias 龙珠 goes first.
  // The movie outcome leaves the same list untouched, and A-B is not cut even for an episode.
  EXPECT_EQ(Join(postprocess::ExpandEpisodeArcSearchTitles(episode, o.AliasMap, noise, arc)),
            "龙珠 | 七龙珠 | 七龙珠 - 布欧篇");
  EXPECT_EQ(Join(postprocess::ExpandEpisodeArcSearchTitles(movie, o.AliasMap, noise, arc)), "七龙珠 - 布欧篇");
  EXPECT_EQ(Join(postprocess::ExpandEpisodeArcSearchTitles(episode, o.AliasMap, noise, {"A-B"})), "A-B");
}

TEST(SearchTitlesTest, DedupeStrings) {
  // Titles are trimmed and compared without regard to case, and the first one wins. Monkeys is
  // dropped because 12 Monkeys, the same title behind a number, is already there.
  EXPECT_EQ(Join(postprocess::DedupeStrings({" Hero ", "hero", "", "12 Monkeys", "Monkeys"})), "Hero | 12 Monkeys");
}

// Takes the list by value because SortCandidates reorders it in place.
std::string Order(std::vector<TitleCandidate> candidates) {
  postprocess::SortCandidates(candidates);
  std::vector<std::string> values;
  for (const TitleCandidate& c : candidates) values.push_back(c.Value);
  return Join(values);
}

// A Han title goes before an all-capitals Latin one even with 50 against 90, but mixed-case Bleach
// wins by its score.
TEST(SortCandidatesTest, Order) {
  EXPECT_EQ(Order({Cand("BLEACH", "primary", "file", 0, 90), Cand("死神", "primary", "file", 0, 50)}), "死神 | BLEACH");
  EXPECT_EQ(Order({Cand("死神", "primary", "file", 0, 50), Cand("Bleach", "primary", "file", 0, 90)}), "Bleach | 死神");
  // With equal scores, the file's candidate goes before the parent's, and within one segment the
  // longer title goes first.
  EXPECT_EQ(Order({Cand("A", "primary", "parent", 1, 70), Cand("B", "primary", "file", 0, 70)}), "B | A");
  EXPECT_EQ(Order({Cand("Ab", "primary", "file", 0, 70), Cand("Abc", "primary", "file", 0, 70)}), "Abc | Ab");
  // Orders that move three entries round, and two pairs.
  EXPECT_EQ(Order({Cand("Ann", "primary", "file", 0, 50), Cand("Bob", "primary", "file", 0, 70),
                   Cand("Cid", "primary", "file", 0, 60)}),
            "Bob | Cid | Ann");
  EXPECT_EQ(Order({Cand("Ann", "primary", "file", 0, 60), Cand("Bob", "primary", "file", 0, 70),
                   Cand("Cid", "primary", "file", 0, 40), Cand("Dee", "primary", "file", 0, 50)}),
            "Bob | Ann | Dee | Cid");
}

// The order rules are not transitive when script and score disagree (甲
// before ZED by script, ZED before Zed and Zed before 甲 by score): the result
// is the one the insertion sort gives.
TEST(SortCandidatesTest, NonTransitiveOrderFollowsTheSortProcedure) {
  // Zed passes 甲 by score, giving Zed, 甲. ZED is then compared with 甲 first, loses by script and
  // stays last, so it never meets Zed.
  EXPECT_EQ(Order({Cand("甲", "primary", "file", 0, 50), Cand("Zed", "primary", "file", 0, 60),
                   Cand("ZED", "primary", "file", 0, 70)}),
            "Zed | 甲 | ZED");
  EXPECT_EQ(Order({Cand("ZED", "primary", "file", 0, 70), Cand("Zed", "primary", "file", 0, 60),
                   Cand("甲", "primary", "file", 0, 50)}),
            "ZED | Zed | 甲");
}

// With a proper order the block sort and merge equal std::stable_sort, ties
// kept in input order, also across many blocks.
TEST(SortCandidatesTest, StableSortMatchesStandardStableSortForAProperOrder) {
  std::vector<std::pair<int, int>> data;
  // The keys take only 23 values over 517 entries, so each key occurs 22 or 23 times. The second
  // field holds the input position.
  for (int i = 0; i < 517; ++i) data.push_back({(i * 7919) % 23, i});
  // Compares the key alone, while the final check compares whole pairs, so two equal keys in the
  // wrong order make the test fail.
  auto less = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
  std::vector<std::pair<int, int>> want = data;
  std::stable_sort(want.begin(), want.end(), less);
  postprocess::StableSort(data, less);
  EXPECT_EQ(data, want);
}

}  // namespace search_titles_test_cc
}  // namespace
}  // namespace medianame
