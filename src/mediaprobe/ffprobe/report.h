#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"

namespace mediaprobe::ffprobe {

// The keys of ffprobe's JSON report that probing reads; every other key is
// ignored. Absent keys and null values leave the zero value.
struct ReportSideData {
  std::string SideDataType;
};

struct ReportDisposition {
  int64_t Default = 0;
  int64_t Forced = 0;
  int64_t AttachedPic = 0;
};

struct ReportStream {
  int64_t Index = 0;
  std::string CodecName;
  std::string CodecLongName;
  std::string CodecType;
  std::string Profile;
  int64_t Width = 0;
  int64_t Height = 0;
  std::string BitRate;
  std::string AvgFrameRate;
  std::string RFrameRate;
  std::string PixFmt;
  std::string BitsPerRawSample;
  std::string ColorSpace;
  std::string ColorTransfer;
  std::string ColorPrimaries;
  std::string NbFrames;  // the frames the container's index claims
  std::vector<ReportSideData> SideDataList;
  ReportDisposition Disposition;
  // In report order; keys may repeat in case or blanks.
  std::vector<std::pair<std::string, std::string>> Tags;
};

struct ReportFormat {
  std::string FormatName;
  double DurationSeconds = 0;
};

struct ReportData {
  std::vector<ReportStream> Streams;
  std::optional<ReportFormat> Format;
};

// Decodes the report strictly: a value of another type than the key's (a
// number for a text, a duration text that is not a number) is an error.
util::Result<ReportData> DecodeReport(std::string_view json);

}  // namespace mediaprobe::ffprobe
