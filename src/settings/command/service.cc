/*
 * Changes a user's TMDB language: checks the input, reads the old value, stores the new one and
 * requests a library refresh when the two differ.
 */
#include "settings/command/service.h"

#include "util/text.h"

namespace settings::command {

bool shouldTriggerTMDBLanguageRefresh(std::string_view previous, std::string_view next) {
  // Blank counts as "zh-CN", so a step from blank to "zh-CN" triggers nothing.
  return domain::NormalizeTMDBLanguage(previous) != domain::NormalizeTMDBLanguage(next);
}

util::Result<UpdateResult> Service::UpdateTMDBLanguage(std::string_view uid, std::string_view language) {
  std::string_view trimmed = util::TrimSpace(language);
  if (trimmed.empty()) return util::Fail(domain::kErrTMDBLanguageRequired);
  if (!domain::IsLanguageTag(trimmed)) return util::Fail(domain::kErrTMDBLanguageInvalid);
  // This read must come before the update, which replaces the old value that the comparison and
  // UpdateResult::Previous need.
  auto current = store_->GetUserSettings(uid);
  if (!current) return util::Fail(current.error());
  auto stored = store_->UpdateTMDBLanguage(uid, language);
  if (!stored) return util::Fail(stored.error());
  // For a blank user id the store writes no row, so there is no user to refresh for.
  if (shouldTriggerTMDBLanguageRefresh(current->TMDBLanguage, stored->TMDBLanguage) &&
      !util::TrimSpace(stored->UserID).empty()) {
    auto triggered = trigger_->TriggerLibraryLanguageRefresh(stored->UserID);
    if (!triggered && !triggered.error().Is(kErrNoScannableLibraries)) return util::Fail(triggered.error());
  }
  return UpdateResult{std::move(*stored), current->TMDBLanguage};
}

}  // namespace settings::command
