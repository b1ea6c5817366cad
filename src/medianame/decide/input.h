#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/outcome.h"
#include "medianame/model/parse_context.h"

namespace medianame::decide {

// The finished parse condensed for the decision: which of the competing
// findings won, the file segment's facts the episode title needs, and the
// context flags taken from candidates and folder names. The pointers lead
// into the context it was built from and hold while that lives.
struct DecisionInput {
  int FileIndex = -1;
  // The file segment, or an empty one when there is none.
  const model::Segment* File = nullptr;
  int Year = 0;
  int Season = 0;
  int Episode = 0;
  int EpisodeEnd = 0;
  int EpisodeStrength = 0;
  int EpisodeSegment = -1;
  ReleaseInfo Release;
  std::string BestSpecialKind;
  int SpecialNumber = 0;
  bool HasTitleCandidates = false;
  bool HasRelease = false;
  bool HasFileYear = false;
  bool HasStrongEpisode = false;
  bool HasStrongFileEpisodeRule = false;
  bool HasComposeReasons = false;
  bool HasEventCollectionTitle = false;
  bool HasBilingualParentTitle = false;
  bool InDemoOrEventDirectory = false;
  bool HasSerialSpecial = false;
  int ReleaseTokenStart = -1;
  const model::Evidence* FirstFileEpisode = nullptr;
  bool HasFirstFileEpisode = false;
  // The file names episode 0 of a season ("2nd Season - 00").
  bool HasFileEpisodeZero = false;
  // The file's code names season 0 and its episode 0 ("S00E00").
  bool HasFileSeasonEpisodeZero = false;
  // Tokens inside the file's metadata blocks.
  const std::set<int>* FileMetadataTokens = nullptr;
  std::vector<const model::Evidence*> FileEvidence;
  // Per file token, whether a mask covers it.
  const std::vector<bool>* MaskedFileTokens = nullptr;
};

DecisionInput BuildDecisionInput(const model::ParseContext& ctx);

// Applies one "key:text" release value: single facts keep their first value,
// languages and editions collect each value once regardless of case.
void FillRelease(ReleaseInfo& release, std::string_view value);

// "NCOP", "NCED", "OP", "ED", "course_part" or the value lower-cased.
std::string SpecialKind(std::string_view value);
// The rank of a special evidence of that kind: by kind, more in the file
// segment and with a number.
int SpecialKindScore(std::string_view kind, int file_index, const model::Evidence& ev);

}  // namespace medianame::decide
