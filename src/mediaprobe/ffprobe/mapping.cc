/*
 * Turns a decoded ffprobe report into the media record: MapReport finds the main video stream,
 * then walks the streams again and hands each to the picker for its type. The pickers lean on
 * small parsers that turn ffprobe's text numbers, rates and names into values, giving 0 or an
 * empty string for what is missing or unreadable instead of failing. The functions share no state;
 * each works from its arguments alone.
 */
#include "mediaprobe/ffprobe/mapping.h"

#include <charconv>
#include <string_view>

#include "util/text.h"

namespace mediaprobe::ffprobe {
namespace {
namespace mapping_cc {

std::string LowerTrim(std::string_view s) { return std::string(util::TrimSpace(util::ToLower(s))); }

// Zero stands for unknown: missing, malformed, zero and negative text all give 0.
int64_t ParsePositiveInt64(std::string_view text) {
  auto value = util::ParseInt64(util::TrimSpace(text));
  return value && *value > 0 ? *value : 0;
}

double ParsePositiveFloat(std::string_view text) {
  text = util::TrimSpace(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number, so "25fps" gives 0. The form !(value > 0) also turns away
  // NaN, which from_chars can parse and which value <= 0 would let through.
  if (ec != std::errc() || end != text.data() + text.size() || !(value > 0)) return 0;
  return value;
}

// A rate is a fraction or a plain number: "30000/1001" gives about 29.97 and "25" gives 25. Both
// halves must be positive, so "25/0" gives 0 without a division.
double ParseFrameRate(std::string_view text) {
  text = util::TrimSpace(text);
  if (text.empty() || text == "0/0") return 0;
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return ParsePositiveFloat(text);
  double num = ParsePositiveFloat(text.substr(0, slash));
  double den = ParsePositiveFloat(text.substr(slash + 1));
  return num > 0 && den > 0 ? num / den : 0;
}

// RFrameRate steps in only when the average rate is missing, unreadable or zero, as with "0/0".
double PickFrameRate(const ReportStream& s) {
  double avg = ParseFrameRate(s.AvgFrameRate);
  return avg > 0 ? avg : ParseFrameRate(s.RFrameRate);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bits per sample from a pixel format name: the digits that end an
// "<letters><digits>le|be" name ("gray10le", "x2rgb10le", "yuv420p10le"),
// the last two digits of the packed semi-planar forms ("p010le" is 10,
// "p216le" is 16), 8 for the NV forms, for totals above 16 bits ("rgb48le")
// and for anything else.
int64_t DepthFromPixelFormat(std::string_view fmt) {
  constexpr int64_t kDefaultDepth = 8;
  if (fmt.starts_with("nv")) return kDefaultDepth;
  bool endian = fmt.ends_with("le") || fmt.ends_with("be");
  // The byte order suffix goes first so that the digits stand at the end: "yuv420p10le" becomes
  // "yuv420p10", which yields "10" after a 'p'.
  if (endian) fmt.remove_suffix(2);
  size_t digits_at = fmt.size();
  while (digits_at > 0 && IsDigit(fmt[digits_at - 1])) --digits_at;
  std::string_view digits = fmt.substr(digits_at);
  if (digits.empty() || digits_at == 0) return kDefaultDepth;
  char before = fmt[digits_at - 1];
  // Only a name made of 'p' and three digits sheds its first digit: "p010" leaves "10".
  if (digits_at == 1 && before == 'p' && digits.size() == 3) {
    digits.remove_prefix(1);
  } else if (before != 'p' && !(endian && IsLetter(before))) {
    // Digits after a letter other than 'p' count only with a byte order suffix: "gray10le" goes on
    // with 10, while "rgb24" ends here as 8.
    return kDefaultDepth;
  }
  auto value = util::ParseInt(digits);
  return value && *value > 0 && *value <= 16 ? *value : kDefaultDepth;
}

int64_t PickColorDepth(const ReportStream& s) {
  // A bit count stated by the stream beats the one derived from the pixel format. With neither,
  // the depth is 0 for unknown, not the default 8.
  if (int64_t bits = ParsePositiveInt64(s.BitsPerRawSample); bits > 0) return bits;
  std::string fmt = LowerTrim(s.PixFmt);
  if (fmt.empty()) return 0;
  return DepthFromPixelFormat(fmt);
}

bool ContainsProbeText(std::string_view needle, const ReportStream& s) {
  std::string n = LowerTrim(needle);
  // An empty needle would be found in every text, so it is made to match nothing.
  if (n.empty()) return false;
  auto has = [&](std::string_view text) { return util::ToLower(text).find(n) != std::string::npos; };
  for (const std::string* field :
       {&s.CodecName, &s.CodecLongName, &s.Profile, &s.PixFmt, &s.ColorSpace, &s.ColorTransfer, &s.ColorPrimaries}) {
    if (has(*field)) return true;
  }
  for (const ReportSideData& side : s.SideDataList) {
    if (has(side.SideDataType)) return true;
  }
  for (const auto& [key, value] : s.Tags) {
    if (has(key) || has(value)) return true;
  }
  return false;
}

// Dolby Vision is tested before the transfer curve because such a stream may also carry
// "smpte2084" and would then be reported as HDR10. A transfer outside the lists gives "", which
// means unknown rather than SDR.
std::string PickDynamicRange(const ReportStream& s) {
  for (std::string_view marker : {"dolby vision", "dovi", "dvhe", "dvh1"}) {
    if (ContainsProbeText(marker, s)) return "Dolby Vision";
  }
  std::string transfer = LowerTrim(s.ColorTransfer);
  if (transfer == "smpte2084") return "HDR10";
  if (transfer == "arib-std-b67") return "HLG";
  for (std::string_view sdr : {"bt709", "bt470bg", "smpte170m", "smpte240m", "iec61966-2-1"}) {
    if (transfer == sdr) return "SDR";
  }
  return "";
}

// The first tag whose name matches, in any letter case, decides, even when its value is blank.
std::string PickTagValue(const ReportStream& s, std::string_view name) {
  for (const auto& [key, value] : s.Tags) {
    if (util::EqualFold(util::TrimSpace(key), name)) return util::TrimmedCopy(value);
  }
  return "";
}

std::string PickContainer(const ReportData& report) {
  if (!report.Format) return "";
  std::string name = LowerTrim(report.Format->FormatName);
  // ffprobe may name a family of formats in one list: "mov,mp4,m4a,3gp,3g2,mj2" is cut to "mov"
  // and then becomes "mp4". Without a comma, find gives npos and substr keeps the whole name.
  std::string first = util::TrimmedCopy(std::string_view(name).substr(0, name.find(',')));
  for (std::string_view mp4 : {"3g2", "3gp", "mov", "mp4", "m4a", "mj2"}) {
    if (first == mp4) return "mp4";
  }
  if (first == "matroska" || first == "webm") return "mkv";
  if (first == "mpegts") return "ts";
  return first;
}

model::VideoInfo PickVideo(const ReportStream& s) {
  model::VideoInfo v;
  v.TrackID = std::to_string(s.Index);
  v.Index = s.Index;
  v.Format = LowerTrim(s.CodecName);
  v.Profile = util::TrimmedCopy(s.Profile);
  v.Width = s.Width;
  v.Height = s.Height;
  v.Bitrate = ParsePositiveInt64(s.BitRate);
  v.FrameRate = PickFrameRate(s);
  v.ColorDepth = PickColorDepth(s);
  v.DynamicRange = PickDynamicRange(s);
  return v;
}

model::AudioInfo PickAudio(const ReportStream& s) {
  model::AudioInfo a;
  a.TrackID = std::to_string(s.Index);
  a.Index = s.Index;
  a.Format = LowerTrim(s.CodecName);
  a.Language = LowerTrim(PickTagValue(s, "language"));
  a.Title = PickTagValue(s, "title");
  return a;
}

model::SubtitleInfo PickSubtitle(const ReportStream& s) {
  model::SubtitleInfo t;
  t.TrackID = std::to_string(s.Index);
  t.Index = s.Index;
  t.Format = LowerTrim(s.CodecName);
  t.Language = LowerTrim(PickTagValue(s, "language"));
  t.Title = PickTagValue(s, "title");
  t.IsDefault = s.Disposition.Default > 0;
  t.IsForced = s.Disposition.Forced > 0;
  return t;
}

// Cover art is carried as a video stream marked as an attached picture.
bool IsPicture(const ReportStream& s) { return s.CodecType == "video" && s.Disposition.AttachedPic > 0; }

}  // namespace mapping_cc
}  // namespace

model::MediaInfo MapReport(const ReportData& report) {
  model::MediaInfo info;
  const ReportStream* main = nullptr;
  for (const ReportStream& s : report.Streams) {
    // Cover art may come ahead of the film; skipping it keeps its codec and size out of the
    // record's main fields.
    if (s.CodecType == "video" && !mapping_cc::IsPicture(s)) {
      main = &s;
      break;
    }
  }
  if (main == nullptr) {
    info.Reason = "no video stream";
    return info;
  }
  info.Container = mapping_cc::PickContainer(report);
  info.VideoCodec = mapping_cc::LowerTrim(main->CodecName);
  info.Width = main->Width;
  info.Height = main->Height;
  for (const ReportStream& s : report.Streams) {
    if (s.CodecType == "video" && !mapping_cc::IsPicture(s)) info.VideoTracks.push_back(mapping_cc::PickVideo(s));
    if (s.CodecType == "audio") info.AudioTracks.push_back(mapping_cc::PickAudio(s));
    if (s.CodecType == "subtitle") info.Subtitles.push_back(mapping_cc::PickSubtitle(s));
  }
  // A duration past what the seconds can hold (or infinite) comes of a
  // broken report and counts as unknown.
  constexpr double kLongestDuration = 9.0e18;
  if (report.Format && report.Format->DurationSeconds > 0 && report.Format->DurationSeconds < kLongestDuration) {
    // The cast drops the fraction, so adding 0.5 rounds to the nearest second: 89.6 becomes 90.1
    // and then 90.
    info.DurationSecond = static_cast<int64_t>(report.Format->DurationSeconds + 0.5);
  }
  // Only the main stream's size decides CanPlay here; the tracks, container and duration gathered
  // above stay in the record either way.
  if (info.Width < 1 || info.Height < 1) {
    info.Reason = "invalid video dimensions";
  } else {
    info.CanPlay = true;
  }
  return info;
}

}  // namespace mediaprobe::ffprobe
