/*
 * Supplies a named fix-up that reads the distinct live languages, then corrects all rows sharing a
 * value with one update.
 */
#include "media/store/migration_fixups.h"

#include "mediaprobe/lang/language_code.h"

namespace media::store {
namespace {
namespace migration_fixups_cc {

// Live rows whose language is not yet in its two-letter form get that form.
util::Status NormalizeItemLanguages(db::Querier& q) {
  auto languages = q.Exec("SELECT DISTINCT language FROM media_items WHERE deleted_at IS NULL AND language <> ''");
  if (!languages) return util::Fail(languages.error());
  for (const auto& row : *languages) {
    std::string language = row[0].as<std::string>();
    std::string normalized = mediaprobe::lang::NormalizeISO6391LanguageCode(language);
    // A value the normaliser gives no code for stays as stored, and one already in its final form
    // costs no update.
    if (normalized.empty() || normalized == language) continue;
    auto updated = q.Exec("UPDATE media_items SET language = $1 WHERE deleted_at IS NULL AND language = $2",
                          {normalized, language});
    // The first failure ends the loop; whether earlier updates stay depends on the transaction the
    // caller runs this in.
    if (!updated) return util::Fail(updated.error());
  }
  return util::Ok();
}

}  // namespace migration_fixups_cc
}  // namespace

std::vector<db::Fixup> MigrationFixups() {
  return {{"normalize media item languages", migration_fixups_cc::NormalizeItemLanguages}};
}

}  // namespace media::store
