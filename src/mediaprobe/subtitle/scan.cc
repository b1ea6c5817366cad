/*
 * Builds the list of external subtitles for one video from a single folder listing. Names are
 * filtered by extension, pairing and match with the video's stem, and language and title are first
 * guessed from what the name adds to that stem. EnrichExternalSubtitle may then replace those
 * guesses. Nothing is kept between calls.
 */
#include "mediaprobe/subtitle/scan.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "logging/main_logger.h"
#include "mediaprobe/lang/language_code.h"
#include "mediaprobe/subtitle/enrich.h"
#include "mediaprobe/subtitle/name_match.h"
#include "util/dir_entries.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mediaprobe::subtitle {
namespace {
namespace scan_cc {

// The names of the folder's entries that are not folders (a link is not
// followed), in ascending byte order.
util::Result<std::vector<std::string>> ListNonFolders(int folder) {
  auto entries = util::ReadDirEntries(folder);
  if (!entries) return util::Fail(std::string("list video folder: ") + strerror(entries.error()));
  std::vector<std::string> names;
  for (util::DirEntry& entry : *entries) {
    // An entry whose stat failed is kept, since it is not known to be a folder.
    if (entry.StatError == 0 && S_ISDIR(entry.Stat.st_mode)) continue;
    names.push_back(std::move(entry.Name));
  }
  return names;
}

}  // namespace scan_cc
}  // namespace

util::Result<std::vector<model::SubtitleScanResult>> ScanExternal(int folder, const std::string& video_name) {
  auto names = scan_cc::ListNonFolders(folder);
  if (!names) return util::Fail(names.error());
  std::string video_stem = NameStem(video_name);
  // Taken from the whole listing before the loop, so the verdict on a name does not depend on
  // which entries came earlier.
  std::set<std::string> index_stems = CollectVobSubIndexStems(*names);

  std::vector<model::SubtitleScanResult> results;
  for (const std::string& name : *names) {
    if (!IsSubtitleExtension(NameExtension(name)) || ShouldSkipPairedSub(name, index_stems)) continue;
    auto extras = MatchSubtitleName(video_stem, name);
    if (!extras) continue;
    // Checked after the match, so the warning appears just for files that would otherwise have
    // been reported.
    if (!util::IsValidUtf8(name)) {
      logging::GetInstance().Warnf("skipped subtitle whose name is not valid UTF-8: {}", util::SanitizeUtf8(name));
      continue;
    }
    std::string language = ParseSubtitleLanguage(*extras).value_or("");
    std::string title = BuildExternalSubtitleTitle(*extras);

    model::SubtitleScanResult result;
    result.FileName = name;
    // Lower-cased and without its first character: ".SRT" becomes "srt". substr(1) throws on an
    // empty string, so this must stay behind the extension check.
    result.Format = util::ToLower(NameExtension(name)).substr(1);
    result.Language = lang::NormalizeLanguageCode(language);
    result.Title = title;
    // Without an enriched result the values from the name stand, and the remaining fields keep
    // their defaults.
    if (auto enriched = EnrichExternalSubtitle(folder, name, language, title)) {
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
