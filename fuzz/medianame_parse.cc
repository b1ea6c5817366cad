// Fuzzes the name parser on a path as given and on the same path below
// series and season folders.
#include <string>

#include "fuzz/check.h"
#include "medianame/parser.h"

namespace {

void CheckResult(const medianame::Result& r) {
  // An EpisodeEnd of 0 is exempt from the order check: Episode 5 passes with an EpisodeEnd of 0, 5
  // or 7 and fails with 4.
  FUZZ_CHECK(r.EpisodeEnd == 0 || r.EpisodeEnd >= r.Episode);
  FUZZ_CHECK(r.Confidence >= 0 && r.Confidence <= 1);
  for (const auto& c : r.Candidates) {
    FUZZ_CHECK(!c.Value.empty());
    FUZZ_CHECK_UTF8(c.Value);
  }
  for (const auto& t : r.SearchTitles) FUZZ_CHECK_UTF8(t);
  FUZZ_CHECK_UTF8(r.EpisodeTitle);
  FUZZ_CHECK_UTF8(r.SpecialKind);
  const auto& rel = r.Release;
  for (const std::string* s : {&rel.Resolution, &rel.Source, &rel.Codec, &rel.Audio, &rel.Group, &rel.Container}) {
    FUZZ_CHECK_UTF8(*s);
  }
  for (const auto& s : rel.Languages) FUZZ_CHECK_UTF8(s);
  for (const auto& s : rel.Editions) FUZZ_CHECK_UTF8(s);
}

void ParseOne(std::string_view path) {
  auto r = medianame::Parse(path);
  // No result is a valid outcome for arbitrary input; only a returned result is held to the
  // invariants.
  if (r) CheckResult(*r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view path = fuzz::AsText(data, size);
  ParseOne(path);
  // The joined string lives until the call returns, so the view that ParseOne takes stays valid.
  // An input such as "/a.mkv" is appended as text and gives a double slash; it does not replace
  // the folders.
  ParseOne("/home/u/Videos/Series Name (2019)/Season 02/" + std::string(path));
  return 0;
}
