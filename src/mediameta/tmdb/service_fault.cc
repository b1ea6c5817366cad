/*
 * Sorts failed requests by the ids their errors carry: faults of the service, or the fault of one
 * answer. Faults of the service also get a short text for users.
 */
#include "mediameta/tmdb/service_fault.h"

#include "http/client/client.h"
#include "mediameta/tmdb/refusal_tally.h"
#include "util/context.h"

namespace mediameta::tmdb {

bool IsServiceFault(const util::Error& error) {
  return error.Is(http::client::kErrTransport) || error.Is(http::client::kErrServiceUnavailable) ||
         error.Is(http::client::kErrUnexpectedEOF) || error.Is(http::client::kErrBodyTooLarge) ||
         error.Is(util::kErrDeadlineExceeded) || error.Is(kErrKeyRejected) || error.Is(kErrNotTheAPI) ||
         error.Is(kErrRefusedAlike);
}

bool IsAnswerFault(const util::Error& error) { return error.Is(kErrUnusableAnswer); }

std::string ServiceFaultText(const util::Error& error) {
  // The error's own message is wanted here, not its id's fixed text, so the cause chain is walked
  // to the error that holds the id.
  for (const util::Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->id() == &kErrRefusedAlike) return e->message();
  }
  if (error.Is(kErrKeyRejected)) return std::string(kErrKeyRejected.text);
  if (error.Is(kErrNotTheAPI)) return std::string(kErrNotTheAPI.text);
  if (error.Is(http::client::kErrBodyTooLarge)) return "TMDB's answer is too large";
  if (error.Is(http::client::kErrServiceUnavailable)) return "TMDB cannot serve now";
  if (error.Is(http::client::kErrUnexpectedEOF)) return "TMDB's answer was cut short";
  // Tested before the transport id, so an error carrying both reads as a timeout.
  if (error.Is(util::kErrDeadlineExceeded)) return "TMDB did not answer in time";
  if (error.Is(http::client::kErrTransport)) return "TMDB cannot be reached";
  // An error that carries only kErrUnusableAnswer ends here, with an empty text.
  return "";
}

}  // namespace mediameta::tmdb
