/*
 * Turns the JSON text of a report into a ReportData, or into the first error met. DecodeReport
 * parses the text, then hands one Decoder down through DecodeStream and DecodeFormat, which read
 * their members through it. That Decoder is the shared state: it keeps the first mismatch and
 * turns later member reads into no-ops, so the decoding functions can return plain, perhaps
 * half-filled structs without reporting success. DecodeReport looks at the Decoder last and
 * returns either the data or the error.
 */
#include "mediaprobe/ffprobe/report.h"

#include <fmt/format.h>

#include <charconv>

#include "util/json.h"

namespace mediaprobe::ffprobe {

using util::Json;

namespace {
namespace report_cc {

// Reads typed members out of parsed JSON, remembering the first mismatch;
// once one is found every later read does nothing.
class Decoder {
 public:
  // An empty error_ means no failure, so a message given to Fail must not be empty.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void Fail(std::string message) {
    if (!failed()) error_ = std::move(message);
  }

  // The member, or null when it is absent, null, of another type or after a
  // failure (a mismatch is recorded).
  const Json* Member(const Json& object, const char* key, std::string_view where, Json::value_t want) {
    if (failed()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!HasType(*it, want)) {
      Fail(fmt::format("json: cannot unmarshal {} into field {}.{} of type {}", it->type_name(), where, key,
                       TypeName(want)));
      return nullptr;
    }
    // Points into the parsed document, so it is valid only while that document lives; DecodeReport
    // keeps it alive for the whole decoding.
    return &*it;
  }

  void String(const Json& object, const char* key, std::string_view where, std::string& out) {
    if (const Json* v = Member(object, key, where, Json::value_t::string)) out = v->get<std::string>();
  }

  void Int(const Json& object, const char* key, std::string_view where, int64_t& out) {
    const Json* v = Member(object, key, where, Json::value_t::number_integer);
    if (v == nullptr) return;
    // Non-negative JSON integers are parsed as unsigned, so a value above INT64_MAX passes the
    // type check yet would turn negative as int64_t: 9223372036854775807 is kept,
    // 9223372036854775808 is refused.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      Fail(fmt::format("json: cannot unmarshal number {} into field {}.{} of type int64", v->dump(), where, key));
      return;
    }
    out = v->get<int64_t>();
  }

 private:
  static bool HasType(const Json& v, Json::value_t want) {
    switch (want) {
      case Json::value_t::number_integer:
        // True for signed and unsigned integers alike, but not for floating-point numbers, so a
        // width of 1920 is accepted and 1920.0 is a mismatch.
        return v.is_number_integer();
      case Json::value_t::string:
        return v.is_string();
      case Json::value_t::array:
        return v.is_array();
      default:
        return v.is_object();
    }
  }
  static std::string_view TypeName(Json::value_t want) {
    switch (want) {
      case Json::value_t::number_integer:
        return "int64";
      case Json::value_t::string:
        return "string";
      case Json::value_t::array:
        return "array";
      default:
        return "object";
    }
  }

  std::string error_;
};

ReportStream DecodeStream(Decoder& d, const Json& s) {
  ReportStream out;
  if (!s.is_object()) {
    // The element has no members to read, so the stream stays at its defaults; the recorded
    // failure makes DecodeReport drop it.
    d.Fail(fmt::format("json: cannot unmarshal {} into field report.streams of type object", s.type_name()));
    return out;
  }
  constexpr std::string_view kWhere = "stream";
  d.Int(s, "index", kWhere, out.Index);
  d.String(s, "codec_name", kWhere, out.CodecName);
  d.String(s, "codec_long_name", kWhere, out.CodecLongName);
  d.String(s, "codec_type", kWhere, out.CodecType);
  d.String(s, "profile", kWhere, out.Profile);
  d.Int(s, "width", kWhere, out.Width);
  d.Int(s, "height", kWhere, out.Height);
  d.String(s, "bit_rate", kWhere, out.BitRate);
  d.String(s, "avg_frame_rate", kWhere, out.AvgFrameRate);
  d.String(s, "r_frame_rate", kWhere, out.RFrameRate);
  d.String(s, "pix_fmt", kWhere, out.PixFmt);
  d.String(s, "bits_per_raw_sample", kWhere, out.BitsPerRawSample);
  d.String(s, "nb_frames", kWhere, out.NbFrames);
  d.String(s, "color_space", kWhere, out.ColorSpace);
  d.String(s, "color_transfer", kWhere, out.ColorTransfer);
  d.String(s, "color_primaries", kWhere, out.ColorPrimaries);
  if (const Json* list = d.Member(s, "side_data_list", kWhere, Json::value_t::array)) {
    for (const Json& entry : *list) {
      if (!entry.is_object()) {
        d.Fail(fmt::format("json: cannot unmarshal {} into field stream.side_data_list of type object",
                           entry.type_name()));
        break;
      }
      ReportSideData side;
      d.String(entry, "side_data_type", "sideData", side.SideDataType);
      out.SideDataList.push_back(std::move(side));
    }
  }
  if (const Json* disp = d.Member(s, "disposition", kWhere, Json::value_t::object)) {
    d.Int(*disp, "default", "disposition", out.Disposition.Default);
    d.Int(*disp, "forced", "disposition", out.Disposition.Forced);
    d.Int(*disp, "attached_pic", "disposition", out.Disposition.AttachedPic);
  }
  if (const Json* tags = d.Member(s, "tags", kWhere, Json::value_t::object)) {
    for (const auto& [key, value] : tags->items()) {
      // A null tag adds no pair at all, rather than a pair with an empty value.
      if (value.is_null()) continue;
      if (!value.is_string()) {
        d.Fail(fmt::format("json: cannot unmarshal {} into field stream.tags of type string", value.type_name()));
        break;
      }
      out.Tags.emplace_back(key, value.get<std::string>());
    }
  }
  return out;
}

ReportFormat DecodeFormat(Decoder& d, const Json& f) {
  ReportFormat out;
  d.String(f, "format_name", "format", out.FormatName);
  std::string duration;
  d.String(f, "duration", "format", duration);
  // An absent, null or empty duration leaves DurationSeconds at 0 and is no error.
  if (duration.empty()) return out;
  const char* end = duration.data() + duration.size();
  auto [stop, ec] = std::from_chars(duration.data(), end, out.DurationSeconds);
  // The whole text must be the number: "12.5" gives 12.5, while "12.5s" stops at the "s" and "N/A"
  // does not start, so both fail.
  if (ec != std::errc() || stop != end) {
    d.Fail(fmt::format("json: invalid use of ,string struct tag, trying to unmarshal \"{}\" into float64", duration));
  }
  return out;
}

}  // namespace report_cc
}  // namespace

util::Result<ReportData> DecodeReport(std::string_view json) {
  auto parsed = util::ParseJson(json);
  if (!parsed) return util::Fail(parsed.error());
  const Json& root = *parsed;
  if (!root.is_object()) {
    return util::Fail(fmt::format("json: cannot unmarshal {} into a report of type object", root.type_name()));
  }
  report_cc::Decoder d;
  ReportData data;
  if (const Json* streams = d.Member(root, "streams", "report", Json::value_t::array)) {
    // The loop runs on after a failure; this is harmless, since the Decoder keeps its first error
    // and reads nothing more.
    for (const Json& s : *streams) data.Streams.push_back(report_cc::DecodeStream(d, s));
  }
  // Format stays nullopt when the key is absent or null, which callers can tell from a format
  // object with no known keys.
  if (const Json* format = d.Member(root, "format", "report", Json::value_t::object)) {
    data.Format = report_cc::DecodeFormat(d, *format);
  }
  // This one check covers every read above, so it must stay after the last of them.
  if (d.failed()) return util::Fail(d.error());
  return data;
}

}  // namespace mediaprobe::ffprobe
