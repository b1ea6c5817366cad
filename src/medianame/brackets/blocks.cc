/*
 * Finds the bracketed blocks of a media name and works out what they say about it. Blocks scans a
 * text once, LeadingBlocks keeps the run at its start, and LeadingOf reads the release group and
 * the token count from that run. FindSegmentBlocks does this for the segments of a parse context
 * and stores the results there, together with the tokens that lie in metadata blocks. Start and
 * End values are byte offsets, so blocks, tokens and the text passed together must belong to the
 * same stem.
 */
#include "medianame/brackets/blocks.h"

#include <algorithm>
#include <array>

#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/pattern.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::brackets {

using model::Block;
using model::Leading;

namespace {
namespace blocks_cc {

struct BracketPair {
  std::string_view open;
  std::string_view close;
  char32_t close_rune;
};

constexpr std::array<BracketPair, 4> kPairs = {{
    {"[", "]", U']'},
    {"【", "】", U'】'},
    {"(", ")", U')'},
    {"（", "）", U'）'},
}};

// The first bytes of the openers above; none is a continuation byte, so a
// scan that jumps to them stays on character boundaries.
constexpr std::string_view kOpenerLeads = "[(\xE3\xEF";

struct LayoutPatterns {
  // Digits with an optional version, such as "01" or "01v2".
  Pattern bare_number{R"((?i)^\d+(?:v\d+)?$)"};
  Pattern year{R"(^(?:18[8-9]\d|19\d\d|20\d\d)$)"};
  Pattern numbered_word{R"((?i)^(?:vol|part|no|movie|film|season)$)"};
  // Captures the first number only: "01-12v2" matches and gives "01".
  Pattern bracketed_episode{R"(^(\d{1,4})(?:[-~]\d+)?(?:v\d+)?$)"};
  Pattern bracketed_date{R"(^(18[8-9]\d|19\d\d|20\d\d)[.\-_/]\d{1,2}[.\-_/]\d{1,2}$)"};
};

const LayoutPatterns& Layout() {
  // Built on the first call and never deleted, so the patterns are compiled once and no destructor
  // runs for them at exit.
  static const LayoutPatterns* patterns = new LayoutPatterns;
  return *patterns;
}

size_t SkipSpace(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    util::Rune r = util::DecodeRune(text, pos);
    if (!util::IsSpace(r.cp)) break;
    pos += r.len;
  }
  return pos;
}

// Blanks, or a star between blocks ("【Group】★【Title】"), join two blocks.
bool JoinsBlocks(std::string_view text) {
  std::string_view t = Trim(text);
  return t.empty() || t == "★" || t == "☆";
}

}  // namespace blocks_cc
}  // namespace

// Blocks do not nest: the scan resumes after the closer, so "[a(b)]" gives one block with the
// content "a(b)", and "[a[b]" closes at the first "]" with the content "a[b".
std::vector<Block> Blocks(std::string_view text) {
  std::vector<Block> out;
  // Next position of each closer at or after the scan; every closer is found
  // once, so the scan stays linear however many openers lack one.
  std::array<size_t, blocks_cc::kPairs.size()> next_close{};
  std::array<bool, blocks_cc::kPairs.size()> looked{};
  size_t pos = 0;
  while ((pos = FindAnyByte(text, blocks_cc::kOpenerLeads, pos)) != std::string_view::npos) {
    size_t k = 0;
    while (k < blocks_cc::kPairs.size() &&
           text.substr(pos, blocks_cc::kPairs[k].open.size()) != blocks_cc::kPairs[k].open) {
      ++k;
    }
    if (k < blocks_cc::kPairs.size()) {
      const blocks_cc::BracketPair& pair = blocks_cc::kPairs[k];
      size_t content_start = pos + pair.open.size();
      // A stored position still ahead of the content is also the nearest closer, and a stored npos
      // stays true for the rest of the text, so only a closer already passed calls for a new
      // search.
      if (!looked[k] || (next_close[k] != std::string_view::npos && next_close[k] < content_start)) {
        next_close[k] = text.find(pair.close, content_start);
        looked[k] = true;
      }
      size_t close = next_close[k];
      if (close != std::string_view::npos) {
        Block b;
        b.Open = std::string(pair.open);
        b.Close = pair.close_rune;
        // For "[AB]c" Start is 0, ContentStart 1, ContentEnd 3 and End 4, so both ends are
        // exclusive.
        b.Start = static_cast<int>(pos);
        b.ContentStart = static_cast<int>(content_start);
        b.ContentEnd = static_cast<int>(close);
        b.End = static_cast<int>(close + pair.close.size());
        b.Content = std::string(text.substr(content_start, close - content_start));
        out.push_back(std::move(b));
        pos = close + pair.close.size();
        continue;
      }
    }
    // Reached for an opener without a closer and for a character that only shares a lead byte with
    // one, such as "の" (E3 81 AE). Moving by one character lets "[(a)" still yield "(a)".
    pos += util::DecodeRune(text, pos).len;
  }
  return out;
}

std::vector<Block> LeadingBlocks(std::string_view text) { return LeadingBlocks(text, Blocks(text)); }

// Needs the blocks in text order, as Blocks returns them, because the first gap that holds other
// text ends the run: "[A] [B] x [C]" gives A and B.
std::vector<Block> LeadingBlocks(std::string_view text, const std::vector<Block>& all) {
  size_t first = blocks_cc::SkipSpace(text, 0);
  std::vector<Block> out;
  if (first >= text.size()) return out;
  for (const Block& b : all) {
    if (out.empty()) {
      // The run must begin at the first character that is not blank, so "Title [A]" has no leading
      // blocks.
      if (b.Start != static_cast<int>(first)) break;
    } else if (!blocks_cc::JoinsBlocks(text.substr(out.back().End, b.Start - out.back().End))) {
      break;
    }
    out.push_back(b);
  }
  return out;
}

std::string StripMetadataBlocks(std::string_view text, const std::vector<std::string>& noise_words) {
  std::vector<Block> blocks = Blocks(text);
  if (blocks.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  for (const Block& b : blocks) {
    // Group names and empty brackets count as metadata too, so "[Leopard-Raws]" and "[]" are cut.
    // The noise words are compared with lower-cased text and must be lower-case themselves.
    if (!IsMetadataContent(b.Content, noise_words)) continue;
    out.append(text.substr(pos, b.Start - pos));
    pos = b.End;
  }
  out.append(text.substr(pos));
  return out;
}

std::set<int> MetadataTokenIndices(const std::vector<Block>& blocks, const std::vector<model::Token>& tokens,
                                   const std::vector<std::string>& noise_words) {
  std::set<int> out;
  for (const Block& b : blocks) {
    if (!IsMetadataContent(b.Content, noise_words)) continue;
    for (size_t i = 0; i < tokens.size(); ++i) {
      // A token that reaches past either end of the content is left out.
      if (tokens[i].Start >= b.ContentStart && tokens[i].End <= b.ContentEnd) out.insert(static_cast<int>(i));
    }
  }
  return out;
}

namespace {
namespace blocks_cc {

std::string GroupOf(const std::vector<Block>& leading) {
  if (leading.empty() || !IsGroupContent(leading.front().Content)) return "";
  return std::string(Trim(leading.front().Content));
}

int TokenEndOf(const std::vector<Block>& leading, const std::vector<model::Token>& tokens) {
  if (leading.empty()) return tokens.empty() ? 0 : 1;
  int count = 0;
  while (count < static_cast<int>(tokens.size()) && tokens[count].End <= leading.front().ContentEnd) ++count;
  // At least 1 even with no tokens at all, so a user must check the result against tokens.size()
  // before indexing.
  return count < 1 ? 1 : count;
}

}  // namespace blocks_cc
}  // namespace

// Applies only the strict group test: for "[Some Name] Title" this is "", while LeadingOf can
// still accept the name through IsLooseGroupBlock.
std::string LeadingGroup(std::string_view text) { return blocks_cc::GroupOf(LeadingBlocks(text)); }

int LeadingBlockTokenEnd(std::string_view stem, const std::vector<model::Token>& tokens) {
  return blocks_cc::TokenEndOf(LeadingBlocks(stem), tokens);
}

// The fan-sub layout "[Group] Title ...": a square or lenticular leading
// block whose content could be a name, alone or followed only by blocks of
// release or pack words ("[Group][Batch] Title"), then a title word.
bool IsLooseGroupBlock(std::string_view stem, const std::vector<Block>& leading,
                       const std::vector<model::Token>& tokens, int token_end) {
  if (leading.empty() || (leading[0].Open != "[" && leading[0].Open != "【")) return false;
  std::string_view content = Trim(leading[0].Content);
  const blocks_cc::LayoutPatterns& p = blocks_cc::Layout();
  // "01v2" holds a letter, so the letter test alone would let this episode number pass as a name.
  if (!ContainsLetter(content) || p.bare_number.Test(content) || p.year.Test(content) || IsRomanSequelToken(content) ||
      IsRestorationLabel(content)) {
    return false;
  }
  for (size_t b = 1; b < leading.size(); ++b) {
    if (!IsMetadataContent(leading[b].Content, {})) return false;
  }
  // Steps over the tokens of the trailing blocks: in "[Group][Batch] Title" next moves from 1 to
  // 2.
  int next = token_end;
  while (next < static_cast<int>(tokens.size()) && tokens[next].Start < leading.back().End) ++next;
  if (next >= static_cast<int>(tokens.size())) return false;
  std::string_view first = Trim(tokens[next].Text);
  // "[Group] 86 - 01": a number title, then its episode after a spaced hyphen.
  if (p.bare_number.Test(first) && next + 1 < static_cast<int>(tokens.size()) &&
      Trim(stem.substr(tokens[next].End, tokens[next + 1].Start - tokens[next].End)) == "-" &&
      p.bare_number.Test(Trim(tokens[next + 1].Text))) {
    return true;
  }
  // "[Group] 7 Days of Rain": a number without a leading zero, then a word,
  // opens the title; in "[Group] 06 Title" the number is the episode, left to
  // the episode rule. No episode is numbered by a lone "0": "[Group] 0
  // [tags]" is a title.
  if (p.bare_number.Test(first) && next + 1 < static_cast<int>(tokens.size()) &&
      Trim(stem.substr(tokens[next].End, tokens[next + 1].Start - tokens[next].End)).empty() &&
      ContainsLetter(tokens[next + 1].Text) && !p.numbered_word.Test(Trim(tokens[next + 1].Text))) {
    return true;
  }
  if (first == "0") return true;
  // "[Group]50.50.2011": a number title written onto the block, its year
  // after it.
  if (p.bare_number.Test(first) && first[0] != '0' && tokens[next].Start == leading.back().End &&
      std::any_of(tokens.begin() + next + 1, tokens.end(),
                  [&](const model::Token& t) { return p.year.Test(Trim(t.Text)); })) {
    return true;
  }
  // A number that none of the layouts above took, such as the one in "[Group] 06", is not a title
  // word.
  if (p.bare_number.Test(first) || !ContainsLetter(first)) return false;
  // "[Title] Vol 2": the block is the title of a numbered part.
  return !(p.numbered_word.Test(first) && next + 1 < static_cast<int>(tokens.size()) &&
           p.bare_number.Test(Trim(tokens[next + 1].Text)));
}

Leading LeadingOf(std::string_view stem, const std::vector<Block>& blocks, const std::vector<model::Token>& tokens) {
  Leading out;
  out.Blocks = LeadingBlocks(stem, blocks);
  out.Group = blocks_cc::GroupOf(out.Blocks);
  out.TokenEnd = blocks_cc::TokenEndOf(out.Blocks, tokens);
  if (out.Group.empty() && IsLooseGroupBlock(stem, out.Blocks, tokens, out.TokenEnd)) {
    out.Group = std::string(Trim(out.Blocks[0].Content));
  }
  return out;
}

std::string_view WithoutEndMark(std::string_view content) {
  std::string_view c = Trim(content);
  // Both brackets must be of the same width and the word all upper or all lower case; other
  // spellings stay in the content.
  for (std::string_view mark : {"(END)", "（END）", "(end)", "（end）"}) {
    if (c.ends_with(mark)) return Trim(c.substr(0, c.size() - mark.size()));
  }
  return c;
}

TitleEpisodeDate LeadingTitleEpisodeDate(const std::vector<Block>& leading) {
  if (leading.size() < 3) return {};
  std::string_view title = Trim(leading[0].Content);
  if (title.empty() || IsGroupContent(title) || IsMetadataContent(title, {})) return {};
  std::string_view episode_text = Trim(leading[1].Content);
  std::array<std::string_view, 1> groups;
  if (!blocks_cc::Layout().bracketed_episode.Find(episode_text, groups)) return {};
  if (!blocks_cc::Layout().bracketed_date.Test(Trim(leading[2].Content))) return {};
  int episode = Atoi(groups[0]);
  // Zero is not accepted as an episode here, so "00" gives no match.
  if (episode == 0) return {};
  // "[Blue Sky][05v2][2011.04.07]" gives the title "Blue Sky", the text "05v2" and episode 5.
  return TitleEpisodeDate{std::string(title), std::string(episode_text), episode, true};
}

void FindSegmentBlocks(model::ParseContext& ctx) {
  for (size_t i = 0; i < ctx.Segments.size() && i < ctx.SegmentParses.size(); ++i) {
    const model::Segment& seg = ctx.Segments[i];
    model::SegmentParse& parse = ctx.SegmentParses[i];
    // Comes first, since the leading run and the metadata tokens are both read from these blocks.
    parse.Blocks = Blocks(seg.Stem);
    parse.Leading = LeadingOf(seg.Stem, parse.Blocks, seg.Tokens);
    // No noise words are passed, so only the built-in word lists and patterns decide.
    parse.MetadataTokens = MetadataTokenIndices(parse.Blocks, seg.Tokens, {});
  }
}

}  // namespace medianame::brackets
