#include "media/command/failure_kind.h"

#include "db/statement.h"
#include "http/client/client.h"
#include "util/context.h"

namespace media::command {

FailureKind FailureKindOf(const util::Error& error) {
  if (error.Is(db::kErrConnectionBroken)) return FailureKind::kDatabase;
  if (error.Is(http::client::kErrTransport) || error.Is(http::client::kErrServiceUnavailable) ||
      error.Is(http::client::kErrUnexpectedEOF) || error.Is(util::kErrDeadlineExceeded)) {
    return FailureKind::kService;
  }
  return FailureKind::kFile;
}

}  // namespace media::command
