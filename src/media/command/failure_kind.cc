/*
 * Sorts an error by testing for a database outage first, then a TMDB fault; whatever neither test
 * recognises counts against the file.
 */
#include "media/command/failure_kind.h"

#include "db/server_fault.h"
#include "db/statement.h"
#include "mediameta/tmdb/service_fault.h"

namespace media::command {

FailureKind FailureKindOf(const util::Error& error) {
  if (error.Is(db::kErrConnectionBroken) || error.Is(db::kErrServerCannotServe)) return FailureKind::kDatabase;
  if (mediameta::tmdb::IsServiceFault(error)) return FailureKind::kService;
  return FailureKind::kFile;
}

}  // namespace media::command
