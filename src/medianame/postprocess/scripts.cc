#include "medianame/postprocess/scripts.h"

#include <array>
#include <vector>

#include "medianame/chars.h"
#include "medianame/postprocess/patterns.h"
#include "medianame/tokenize/tokenize.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::postprocess {
namespace {

std::string JoinFields(const std::vector<std::string_view>& fields) {
  std::string out;
  for (std::string_view f : fields) {
    if (!out.empty()) out.push_back(' ');
    out.append(f);
  }
  return out;
}

bool IsLocalPackToken(std::string_view text) {
  if (text.empty()) return false;
  return Patterns().full_pack_token.Test(text) || text.find("音轨") != std::string_view::npos ||
         text.find("字幕") != std::string_view::npos;
}

// The local part without the pack words at its end ("某剧 全24集 国粤音轨").
std::string NormalizeMixedLocalTitle(std::string_view local) {
  std::vector<model::Token> tokens = tokenize::Tokenize(local);
  size_t keep = tokens.size();
  while (keep > 0 && IsLocalPackToken(tokens[keep - 1].Text)) --keep;
  std::string out;
  for (size_t i = 0; i < keep; ++i) {
    std::string_view t = Trim(tokens[i].Text);
    if (t.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(t);
  }
  return out.empty() ? std::string(local) : out;
}

// Per field, whether the first later field with CJK or Latin text has Latin
// (and no CJK); one pass from the right.
std::vector<bool> LatinFieldsAhead(const std::vector<std::string_view>& fields) {
  std::vector<bool> ahead(fields.size(), false);
  bool latin = false;
  for (size_t i = fields.size(); i-- > 0;) {
    ahead[i] = latin;
    if (HasCJK(fields[i])) {
      latin = false;
    } else if (HasLatin(fields[i])) {
      latin = true;
    }
  }
  return ahead;
}

}  // namespace

bool HasCJK(std::string_view text) { return ContainsCJK(text); }
bool HasLatin(std::string_view text) { return ContainsLatinLetter(text); }
bool IsPureLocalTitle(std::string_view text) { return HasCJK(text) && !HasLatin(text); }
bool IsPureForeignSearchTitle(std::string_view text) { return HasLatin(text) && !HasCJK(text); }
bool IsMixedSearchTitle(std::string_view text) { return HasLatin(text) && HasCJK(text); }

bool IsAllCapsLatinTitle(std::string_view text) {
  std::vector<std::string_view> fields = util::Fields(text);
  if (fields.empty()) return false;
  for (std::string_view field : fields) {
    bool letter = false;
    bool ok = true;
    util::ForEachRune(field, [&](char32_t cp, size_t, size_t) {
      if (!IsLetterRune(cp)) return;
      letter = true;
      ok = ok && cp >= 'A' && cp <= 'Z';
    });
    if (!letter || !ok) return false;
  }
  return true;
}

bool IsStandaloneNumericToken(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  bool digits = true;
  util::ForEachRune(t, [&](char32_t cp, size_t, size_t) { digits = digits && IsDigitRune(cp); });
  return digits;
}

std::string CompactCJKSpaces(std::string_view text) {
  std::string compact = util::ReplaceAll(text, " ", "");
  if (compact.empty()) return "";
  bool local = true;
  util::ForEachRune(compact, [&](char32_t cp, size_t, size_t) { local = local && IsCJKScriptRune(cp); });
  return local ? compact : std::string(text);
}

MixedTitle SplitMixedTitle(std::string_view title) {
  std::vector<std::string_view> fields = util::Fields(title);
  std::vector<std::string_view> local, foreign;
  const std::vector<bool> latin_ahead = LatinFieldsAhead(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string_view f = fields[i];
    if (HasCJK(f)) {
      local.push_back(f);
    } else if (HasLatin(f)) {
      foreign.push_back(f);
    } else if ((IsStandaloneNumericToken(f) && latin_ahead[i]) || !foreign.empty()) {
      foreign.push_back(f);
    } else {
      local.push_back(f);
    }
  }
  std::string l = JoinFields(local);
  std::string f = JoinFields(foreign);
  if (l.empty()) return {"", std::string(title), ""};
  if (f.empty()) return {std::string(title), "", ""};
  std::string n = NormalizeMixedLocalTitle(l);
  return {n, f, std::string(Trim(n + " " + f))};
}

std::string StripLeadingNumber(std::string_view title) {
  std::array<std::string_view, 1> g;
  return Patterns().leading_number.Find(title, g) ? std::string(Trim(g[0])) : "";
}

std::string StripTrailingCJKNumber(std::string_view title) {
  std::string compact = util::ReplaceAll(title, " ", "");
  std::array<std::string_view, 1> g;
  if (!Patterns().cjk_title_number.Find(compact, g)) return "";
  std::string_view digits = std::string_view(compact).substr(g[0].size());
  int n = 0;
  if (digits.size() > 3 || !ParseWhole(digits, &n) || n < 1 || n > 20) return "";
  return std::string(Trim(g[0]));
}

}  // namespace medianame::postprocess
