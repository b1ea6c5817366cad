#pragma once

#include <string>

#include "util/json.h"
#include "util/json_record.h"

namespace mediaprobe::model {

// One external subtitle file found beside a video, with what its name and
// content tell about its languages. "isBilingual" is always written to JSON.
struct SubtitleScanResult {
  std::string Format;
  std::string Language;
  std::string SecondaryLanguage;
  std::string ChineseVariant;
  std::string Title;
  std::string FileName;
  bool IsBilingual = false;
};

util::Record<SubtitleScanResult> DescribeRecord(util::TypeTag<SubtitleScanResult>);

}  // namespace mediaprobe::model
