/*
 * Answers reads and changes of a user's settings over HTTP. Both handlers take the user id from
 * the request context, call a service and build the reply with NewUserSettingsResponse, so a
 * change returns the same shape as a read. A failure sends its own error response and returns
 * before the success response.
 */
#include "settings/api/handler.h"

#include "http/binding.h"
#include "http/response.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace settings::api {

util::Json NewUserSettingsResponse(const domain::UserSettings& settings) {
  util::Json out = util::Json::object();
  // A blank language is reported as "zh-CN"; a tag outside the available list is passed on
  // unchanged.
  out["tmdbLanguage"] = domain::NormalizeTMDBLanguage(settings.TMDBLanguage);
  out["availableTmdbLanguages"] = util::JsonArray(domain::SupportedTMDBLanguages());
  return out;
}

void Handler::GetSettings(http::Context& c) {
  auto settings = query_->GetUserSettings(http::GetUserID(c));
  if (!settings) return http::InternalServerErrorWithError(c, settings.error());
  http::SuccessWithData(c, NewUserSettingsResponse(*settings));
}

void Handler::UpdateSettings(http::Context& c) {
  std::string language;
  if (auto bound = http::Binder::JSONBody(c).Required("tmdbLanguage", &language).Status(); !bound) {
    return http::ValidationErrorWithError(c, bound.error());
  }
  std::string uid = http::GetUserID(c);
  auto updated = command_->UpdateTMDBLanguage(uid, language);
  if (!updated) {
    // These two errors stem from the input. Others answer as server errors, including a refused
    // refresh, which skips the log entry below although the language was already stored.
    if (updated.error().Is(domain::kErrTMDBLanguageRequired) || updated.error().Is(domain::kErrTMDBLanguageInvalid)) {
      return http::BadRequestWithError(c, "invalid request", updated.error());
    }
    return http::InternalServerErrorWithError(c, updated.error());
  }
  using logging::eventlog::Field;
  logging::eventlog::Info(
      logging::GetInstance(), "用户设置更新完成",
      {Field("用户ID", std::string_view(uid)), "设置项: TMDB语言", Field("原值", std::string_view(updated->Previous)),
       Field("新值", std::string_view(updated->Stored.TMDBLanguage))});
  http::SuccessWithData(c, NewUserSettingsResponse(updated->Stored));
}

}  // namespace settings::api
