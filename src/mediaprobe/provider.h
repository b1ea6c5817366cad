#pragma once

#include <functional>
#include <string>

#include "mediaprobe/model/media_info.h"
#include "util/context.h"
#include "util/error.h"

namespace mediaprobe {

// Probes one open file: (context, descriptor) -> its media information.
using ProbeFunc = std::function<util::Result<model::MediaInfo>(const util::Context&, int)>;

// The prober through which the rest of the system probes files. One exists
// per process (Init, GetInstance); others are made only by NewProvider.
class Provider {
 public:
  explicit Provider(ProbeFunc probe) : probe_(std::move(probe)) {}

  // The probe function's result or error, unchanged; "media probe provider
  // is nil" when the provider has no function.
  util::Result<model::MediaInfo> Probe(const util::Context& ctx, int video) const;

 private:
  ProbeFunc probe_;
};

Provider NewProvider(ProbeFunc probe);

// Creates the process-wide provider probing with ffprobe, on the first call
// only, and fixes the ffprobe program and its time limit. Fails, on every
// call, when PATH holds no ffprobe.
util::Status Init();

// The process-wide provider, created by Init when it does not exist yet.
const Provider& GetInstance();

// The ffprobe probe: the process-wide provider's function.
util::Result<model::MediaInfo> ProbeWithFFProbe(const util::Context& ctx, int video);

}  // namespace mediaprobe
