/*
 * Describes the JSON form of one subtitle scan result: its text members are left out when empty,
 * whereas the bilingual flag is written even when false.
 */
#include "mediaprobe/model/subtitle_scan_result.h"

namespace mediaprobe::model {

util::Record<SubtitleScanResult> DescribeRecord(util::TypeTag<SubtitleScanResult>) {
  using T = SubtitleScanResult;
  return util::Record<T>()
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("secondaryLanguage", &T::SecondaryLanguage)
      .OmitEmpty("chineseVariant", &T::ChineseVariant)
      .OmitEmpty("title", &T::Title)
      .OmitEmpty("fileName", &T::FileName)
      .Field("isBilingual", &T::IsBilingual);
}

}  // namespace mediaprobe::model
