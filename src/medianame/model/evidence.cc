/*
 * Maps each of the seven evidence kinds to its serialised name; the names are literals, so the
 * returned views stay valid.
 */
#include "medianame/model/evidence.h"

namespace medianame::model {

std::string_view EvidenceKindName(EvidenceKind kind) {
  switch (kind) {
    case EvidenceKind::kSeason:
      return "season";
    case EvidenceKind::kEpisode:
      return "episode";
    case EvidenceKind::kEpisodeRange:
      return "episode_range";
    case EvidenceKind::kYear:
      return "year";
    case EvidenceKind::kRelease:
      return "release";
    case EvidenceKind::kNoise:
      return "noise";
    case EvidenceKind::kSpecial:
      return "special";
  }
  // Reached only for a value outside the enum.
  return "";
}

}  // namespace medianame::model
