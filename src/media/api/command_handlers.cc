// Handlers that change the catalogue or the user's state of it; each logs
// one framed event on the user's "media" entry when it succeeds.
#include "http/response.h"
#include "logging/eventlog.h"
#include "media/api/handler.h"
#include "media/api/requests.h"
#include "media/api/responses.h"
#include "media/command/rescrape_errors.h"
#include "media/command/track_validation.h"
#include "util/dirpath.h"

namespace media::api {

using logging::eventlog::Field;

namespace {
namespace command_handlers_cc {

// These overloads let batchCommand take the list out of either request type; the reference points
// into the caller's request, which must outlive the operator call.
std::vector<uint64_t>& Items(BatchMediaIDsRequest& r) { return r.IDs; }
std::vector<std::string>& Items(BatchMediaPathsRequest& r) { return r.Paths; }

// The answer of a batch command, or its error.
util::Result<BatchMediaCommandResponse> Answer(const util::Result<int64_t>& count) {
  if (!count) return util::Fail(count.error());
  return BatchMediaCommandResponse{*count};
}
// Permanent deletion reports its outcome in a Status beside the count, so a failed Status becomes
// the error and Count and KeptFiles are dropped; on success both go to the client.
util::Result<BatchMediaCommandResponse> Answer(const command::PermanentDeletion& done) {
  if (!done.Status) return util::Fail(done.Status.error());
  return BatchMediaCommandResponse{done.Count, done.KeptFiles};
}

}  // namespace command_handlers_cc
}  // namespace

// The caller names Request because it cannot be deduced from the arguments, while Op is deduced
// from the member pointer. The body is bound before the manager is resolved, so a malformed one
// gets its 400 without touching the user's services.
template <typename Request, typename Op>
void Handler::batchCommand(http::Context& c, Op op, bool warn, const char* title) const {
  Request req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  withMediaManager(c, [&](const Manager& m) {
    // The operation's return type selects the Answer overload: a plain count result passes its
    // number on, a PermanentDeletion also its kept files. An operation with another return type
    // needs an overload of its own.
    auto answer = command_handlers_cc::Answer(((*m.OperatorService()).*op)(command_handlers_cc::Items(req)));
    // Restores go through this delete check too; an error outside its two sentinels becomes 404 or
    // 500.
    if (!answer) return respondMediaCommandError(c, answer.error(), isMediaDeleteValidationError(answer.error()));
    logging::eventlog::Log(m.Logger(), warn ? logging::Level::kWarning : logging::Level::kInfo, title,
                           {Field("媒体数", answer->Count)});
    http::SuccessWithData(c, *answer);
  });
}

void Handler::BatchDeleteMedia(http::Context& c) const {
  batchCommand<BatchMediaIDsRequest>(c, &command::MediaOperator::SoftDeleteMediaByIDs, false, "媒体批量移入回收站完成");
}

void Handler::BatchDeleteMediaByPath(http::Context& c) const {
  batchCommand<BatchMediaPathsRequest>(c, &command::MediaOperator::SoftDeleteMediaByPaths, false,
                                       "按路径批量移入回收站完成");
}

void Handler::BatchRestoreMedia(http::Context& c) const {
  batchCommand<BatchMediaIDsRequest>(c, &command::MediaOperator::RestoreMediaByIDs, false, "媒体批量恢复完成");
}

// Passes true so that the event is logged as a warning, where moves to the trash and restores log
// at info level.
void Handler::BatchPermanentDeleteMedia(http::Context& c) const {
  batchCommand<BatchMediaIDsRequest>(c, &command::MediaOperator::PermanentDeleteMediaByIDs, true,
                                     "媒体批量彻底删除完成");
}

void Handler::BatchPermanentDeleteMediaByPath(http::Context& c) const {
  batchCommand<BatchMediaPathsRequest>(c, &command::MediaOperator::PermanentDeleteMediaByPaths, true,
                                       "按路径批量彻底删除媒体完成");
}

// There is no request body to bind, so this does not go through batchCommand; with the validation
// flag false, a failure is answered 404 or 500, not 400.
void Handler::ClearTrashMedia(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) {
    auto answer = command_handlers_cc::Answer(m.OperatorService()->ClearTrashMedia());
    if (!answer) return respondMediaCommandError(c, answer.error(), false);
    logging::eventlog::Warn(m.Logger(), "媒体回收站清空完成", {Field("媒体数", answer->Count)});
    http::SuccessWithData(c, *answer);
  });
}

void Handler::UpdateWatchState(http::Context& c) const {
  std::optional<uint64_t> id = parseMediaIDParam(c);
  // parseMediaIDParam has already written the answer here, so nothing more may be sent.
  if (!id) return;
  UpdateWatchStateRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  // True when the body names a subtitle or an audio track. It decides both whether a missing track
  // is the client's error and whether the update is logged: a body with progress alone leaves it
  // false and logs nothing.
  bool track_given = req.SelectedSubtitleID.has_value() || req.SelectedAudioID.has_value();
  withMediaManager(c, [&](const Manager& m) {
    auto updated =
        m.OperatorService()->UpdateWatchState(*id, req.ProgressSeconds, req.SelectedSubtitleID, req.SelectedAudioID);
    if (!updated) {
      // A track that is not found gives 400 only if this request chose one.
      bool validation = track_given && updated.error().Is(command::kErrSelectedTrackNotFound);
      return respondMediaCommandError(c, updated.error(), validation);
    }
    if (track_given) {
      logging::eventlog::Info(
          m.Logger(), "媒体播放轨道更新完成",
          {Field("媒体ID", *id),
           Field("字幕轨道ID", std::string_view(util::FormatOptionalString(req.SelectedSubtitleID))),
           Field("音频轨道ID", std::string_view(util::FormatOptionalString(req.SelectedAudioID)))});
    }
    http::SuccessWithDefault(c);
  });
}

void Handler::RemoveWatchState(http::Context& c) const {
  std::optional<uint64_t> id = parseMediaIDParam(c);
  if (!id) return;
  withMediaManager(c, [&](const Manager& m) {
    if (auto removed = m.OperatorService()->RemoveWatchState(*id); !removed) {
      return respondMediaCommandError(c, removed.error(), false);
    }
    logging::eventlog::Info(m.Logger(), "媒体观看状态清除完成", {Field("媒体ID", *id)});
    http::SuccessWithDefault(c);
  });
}

// FavoriteMedia and UnfavoriteMedia both end here; the flag is the wanted state, not a toggle, and
// goes to the operator and the event alike.
void Handler::setFavorite(http::Context& c, bool favorite) const {
  std::optional<uint64_t> id = parseMediaIDParam(c);
  if (!id) return;
  withMediaManager(c, [&](const Manager& m) {
    if (auto set = m.OperatorService()->SetFavorite(*id, favorite); !set) {
      return respondMediaCommandError(c, set.error(), false);
    }
    logging::eventlog::Info(m.Logger(), "媒体收藏状态更新完成",
                            {Field("媒体ID", *id), Field("已收藏", logging::FieldValue(favorite))});
    http::SuccessWithDefault(c);
  });
}

void Handler::UnmatchMedia(http::Context& c) const {
  std::optional<uint64_t> id = parseMediaIDParam(c);
  if (!id) return;
  withMediaManager(c, [&](const Manager& m) {
    if (auto unmatched = m.OperatorService()->UnmatchMedia(*id); !unmatched) {
      return respondMediaCommandError(c, unmatched.error(),
                                      unmatched.error().Is(command::kErrUnsupportedUnmatchItemType));
    }
    logging::eventlog::Info(m.Logger(), "媒体匹配取消完成", {Field("媒体ID", *id)});
    http::SuccessWithDefault(c);
  });
}

// Success means only that the task was submitted: the answer is what the enqueue returned,
// including the TaskID that is also logged. The outcome of the scrape itself is not reported here.
void Handler::RescrapeMedia(http::Context& c) const {
  std::optional<uint64_t> id = parseMediaIDParam(c);
  if (!id) return;
  withMediaManager(c, [&](const Manager& m) {
    auto submitted = m.EnqueueRescrapeMedia(*id);
    if (!submitted) {
      return respondMediaCommandError(c, submitted.error(), isMediaRescrapeValidationError(submitted.error()));
    }
    logging::eventlog::Info(m.Logger(), "重新刮削任务提交完成",
                            {Field("媒体ID", *id), Field("任务ID", std::string_view(submitted->TaskID))});
    http::SuccessWithData(c, *submitted);
  });
}

}  // namespace media::api
