#pragma once

#include "mediaprobe/ffprobe/report.h"
#include "mediaprobe/model/media_info.h"

namespace mediaprobe::ffprobe {

// The media information of a decoded report: a record with only the reason
// "no video stream" when the report has no main video stream (the first video
// stream that is not an attached picture), otherwise every fact, with
// "invalid video dimensions" when the main video stream has no size.
model::MediaInfo MapReport(const ReportData& report);

}  // namespace mediaprobe::ffprobe
