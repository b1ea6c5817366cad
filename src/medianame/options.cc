/*
 * Builds the default options by joining a small alias map, several noise word lists and the system
 * clock.
 */
#include "medianame/options.h"

#include "medianame/wordlists.h"

namespace medianame {

Options DefaultOptions() {
  Options opts;
  // The three Bleach spellings lead to the same extra title.
  opts.AliasMap = {
      {"七龙珠", {"龙珠"}},
      {"Bleach Sennen Kessen Hen", {"BLEACH 千年血戦篇"}},
      {"Bleach Sennen Kessen Hen Soukoku Tan", {"BLEACH 千年血戦篇"}},
      {"Bleach Sennen Kessen Hen Ketsubetsu Tan", {"BLEACH 千年血戦篇"}},
  };
  opts.NoiseWords = {"www", "com", "net", "org", "cn", "cc"};
  opts.NoiseWords.insert(opts.NoiseWords.end(), kSiteLabels.begin(), kSiteLabels.end());
  opts.NoiseWords.insert(opts.NoiseWords.end(), kChineseSiteNames.begin(), kChineseSiteNames.end());
  for (std::string_view word : {"最新电影", "发布", "无水印", "片源", "无字片源"}) opts.NoiseWords.emplace_back(word);
  opts.NoiseWords.emplace_back(kExtraSiteLabel);
  // A function and not a stored time, so each call reads the clock afresh.
  opts.Now = [] { return std::chrono::system_clock::now(); };
  return opts;
}

}  // namespace medianame
