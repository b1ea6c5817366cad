// Fuzzes the decoding of an ffprobe JSON report and its mapping into the
// media information of a file.
#include "fuzz/check.h"
#include "mediaprobe/ffprobe/mapping.h"
#include "mediaprobe/ffprobe/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto report = mediaprobe::ffprobe::DecodeReport(fuzz::AsText(data, size));
  if (!report) return 0;
  (void)mediaprobe::ffprobe::MapReport(*report);
  return 0;
}
