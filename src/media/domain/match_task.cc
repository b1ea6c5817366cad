/*
 * Turns match-task snapshots into status events and writes events and submission answers as JSON.
 */
#include "media/domain/match_task.h"

#include "media/domain/time_text.h"

namespace media::domain {

// Fingerprint is not carried over, so it stays out of the status stream. The times become text
// here, which lets the JSON writer copy them as they are.
MediaMatchTaskStatusEvent MediaMatchTaskSnapshot::ToStatusEvent() const {
  return MediaMatchTaskStatusEvent{
      .TaskID = TaskID,
      .Status = Status,
      .Kind = Kind,
      .SourceMediaIDs = SourceMediaIDs,
      .ErrorMessage = ErrorMessage,
      .SubmittedAt = FormatTimeText(SubmittedAt),
      .StartedAt = FormatTimeText(StartedAt),
      .FinishedAt = FormatTimeText(FinishedAt),
  };
}

void to_json(util::Json& j, const MediaMatchTaskStatusEvent& e) {
  j = util::Json::object();
  j["taskId"] = e.TaskID;
  j["status"] = e.Status;
  j["kind"] = e.Kind;
  j["sourceMediaIds"] = util::JsonArray(e.SourceMediaIDs);
  j["errorMessage"] = e.ErrorMessage;
  j["submittedAt"] = e.SubmittedAt;
  j["startedAt"] = e.StartedAt;
  j["finishedAt"] = e.FinishedAt;
}

// Holds the same first four keys as the status event, without the error and the times.
void to_json(util::Json& j, const MediaMatchTaskSubmitResult& r) {
  j = util::Json::object();
  j["taskId"] = r.TaskID;
  j["status"] = r.Status;
  j["kind"] = r.Kind;
  j["sourceMediaIds"] = util::JsonArray(r.SourceMediaIDs);
}

}  // namespace media::domain
