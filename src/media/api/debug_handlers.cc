// /media/debug: the two wipes of the caller's catalogue and the download of
// its scrape regression cases.
#include <time.h>

#include "http/response.h"
#include "logging/behaviorlog/recorder.h"
#include "logging/eventlog.h"
#include "media/api/handler.h"
#include "media/diagnosis/exporter.h"
#include "media/domain/logger.h"
#include "mediameta/provider.h"

namespace media::api {

using logging::eventlog::Field;

namespace {
namespace debug_handlers_cc {

// Adapts the store to the interface through which the exporter reads items, and shares ownership
// so that the store lives at least as long as the adapter.
class StoreItems : public diagnosis::mediaItemStore {
 public:
  explicit StoreItems(std::shared_ptr<store::Store> store) : store_(std::move(store)) {}
  util::Result<std::vector<domain::MediaItem>> ListFileBackedMediaItems(const std::string& user_id) const override {
    return store_->ListFileBackedMediaItems(user_id);
  }

 private:
  std::shared_ptr<store::Store> store_;
};

// The same kind of adapter for the metadata provider; the caller's context is handed through with
// the lookup.
class ProviderDiagnoses : public diagnosis::mediaMetaProvider {
 public:
  explicit ProviderDiagnoses(std::shared_ptr<mediameta::Provider> provider) : provider_(std::move(provider)) {}
  util::Result<mediameta::PreSearchDiagnosis> DiagnosePreSearchByFile(
      const util::Context& ctx, const std::string& path, const mediaprobe::model::MediaInfo& media) const override {
    return provider_->DiagnosePreSearchByFile(ctx, path, media);
  }

 private:
  std::shared_ptr<mediameta::Provider> provider_;
};

// Writes a wipe to the user's "behavior" log, apart from the event on the media log. Both wipe
// handlers call it after the operator has succeeded, so a failed wipe leaves no record here.
void RecordWipe(const std::string& uid, const char* action, int64_t count,
                std::map<std::string, util::Json> attributes) {
  logging::behaviorlog::Record(domain::GetLogger(uid, {"behavior"}),
                               logging::behaviorlog::Event{.Module = "media",
                                                           .ActorID = uid,
                                                           .Source = "debug",
                                                           .Action = action,
                                                           .Resource = "media_items",
                                                           .Count = count,
                                                           .Attributes = std::move(attributes)});
}

// "media-scrape-regression-cases-20261216-043501.json" in local time.
std::string ExportFileName() {
  time_t now = time(nullptr);
  struct tm tm {};
  // Fills the local struct instead of the static one that localtime shares, so concurrent requests
  // do not overwrite each other's time.
  localtime_r(&now, &tm);
  char stamp[32];
  // A stamp such as 20261216-043501 takes 15 characters and a terminator, well within the 32.
  // strftime returns the length without the terminator, which bounds the string built below.
  size_t n = strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return "media-scrape-regression-cases-" + std::string(stamp, n) + ".json";
}

}  // namespace debug_handlers_cc
}  // namespace

void Handler::DeleteAllMediaItemsForDebug(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) {
    std::string uid = m.UserIDValue();
    // Counted before the wipe, because DeleteAllMediaItems is checked only for failure and the
    // rows are gone afterwards. If counting fails, nothing is deleted.
    auto count = m.Store()->CountAllMediaItems(uid);
    if (!count) return http::InternalServerErrorWithError(c, count.error());
    if (auto wiped = m.OperatorService()->DeleteAllMediaItems(); !wiped) {
      return http::InternalServerErrorWithError(c, wiped.error());
    }
    logging::eventlog::Warn(m.Logger(), "调试模式删除全部媒体完成", {Field("媒体数", *count)});
    debug_handlers_cc::RecordWipe(uid, "delete_all", *count, {});
    http::SuccessWithDefault(c);
  });
}

void Handler::DeleteOtherMediaItemsForDebug(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) {
    // Here the operator returns the number itself, so no count is taken beforehand.
    auto count = m.OperatorService()->DeleteOtherMediaItemsForDebug();
    if (!count) return http::InternalServerErrorWithError(c, count.error());
    logging::eventlog::Warn(m.Logger(), "调试模式删除其他类型媒体完成", {Field("媒体数", *count)});
    // The attributes tell this partial wipe from the full one, which is recorded as "delete_all"
    // without attributes.
    debug_handlers_cc::RecordWipe(m.UserIDValue(), "delete", *count,
                                  {{"category", "other"}, {"itemTypes", util::Json::array({"Directory", "Video"})}});
    // The double braces make an object: 7 removed items give {"count": 7}.
    http::SuccessWithData(c, util::Json{{"count", *count}});
  });
}

void Handler::ExportScrapeRegressionCasesForDebug(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) {
    diagnosis::Exporter exporter(m.UserIDValue(), std::make_shared<debug_handlers_cc::StoreItems>(m.Store()),
                                 std::make_shared<debug_handlers_cc::ProviderDiagnoses>(mediameta::GetInstance()));
    auto result = exporter.Export(c.RequestContext());
    if (!result) return http::InternalServerErrorWithError(c, result.error());
    std::string body;
    try {
      // Indents by two spaces and keeps non-ASCII text as it is. The replace handler substitutes
      // U+FFFD for invalid UTF-8, on which the default handler would throw; the catch covers other
      // exceptions of the conversion.
      body = util::Json(*result).dump(2, ' ', false, util::Json::error_handler_t::replace);
    } catch (const std::exception& e) {
      return http::InternalServerErrorWithError(c, util::Error(e.what()));
    }
    // Made once so that the log and the download header carry the same name. The header is set
    // only after the last failure exit, so a 500 answer is not marked as an attachment.
    std::string file_name = debug_handlers_cc::ExportFileName();
    logging::eventlog::Info(m.Logger(), "刮削诊断导出完成",
                            {Field("文件名", std::string_view(file_name)),
                             Field("导出记录数", static_cast<int64_t>(result->Cases.size()))});
    c.SetHeader("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
    c.Data(200, "application/json; charset=utf-8", std::move(body));
  });
}

}  // namespace media::api
