#include "mediaprobe/subtitle/scan.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "mediaprobe/lang/language_code.h"
#include "mediaprobe/subtitle/enrich.h"
#include "mediaprobe/subtitle/name_match.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace mediaprobe::subtitle {
namespace {

// The names of the folder's entries that are not folders (a link is not
// followed), in ascending byte order.
util::Result<std::vector<std::string>> ListNonFolders(const std::string& dir) {
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> handle(opendir(dir.c_str()));
  if (!handle) return util::Fail(fmt::format("open {}: {}", dir, strerror(errno)));
  std::vector<std::string> names;
  errno = 0;
  while (dirent* entry = readdir(handle.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = fstatat(dirfd(handle.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_dir) names.emplace_back(name);
  }
  if (errno != 0) return util::Fail(fmt::format("readdir {}: {}", dir, strerror(errno)));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

util::Result<std::vector<model::SubtitleScanResult>> ScanExternal(const std::string& video_path) {
  auto names = ListNonFolders(util::DirPath(video_path));
  if (!names) return util::Fail(names.error());
  std::string video_stem = NameStem(util::BasePath(video_path));
  std::set<std::string> index_stems = CollectVobSubIndexStems(*names);

  std::vector<model::SubtitleScanResult> results;
  for (const std::string& name : *names) {
    if (!IsSubtitleExtension(NameExtension(name)) || ShouldSkipPairedSub(name, index_stems)) continue;
    auto extras = MatchSubtitleName(video_stem, name);
    if (!extras) continue;
    std::string language = ParseSubtitleLanguage(*extras).value_or("");
    std::string title = BuildExternalSubtitleTitle(*extras);

    model::SubtitleScanResult result;
    result.FileName = name;
    result.Format = util::ToLower(NameExtension(name)).substr(1);
    result.Language = lang::NormalizeLanguageCode(language);
    result.Title = title;
    if (auto enriched = EnrichExternalSubtitle(video_path, name, language, title)) {
      result.Language = enriched->Language;
      result.SecondaryLanguage = enriched->SecondaryLanguage;
      result.ChineseVariant = enriched->ChineseVariant;
      result.Title = enriched->Title;
      result.IsBilingual = enriched->IsBilingual;
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace mediaprobe::subtitle
