/*
 * Holds the process-wide provider and forwards probes to the function inside it. Init creates the
 * instance under a once flag, then checks for the ffprobe program on each call.
 */
#include "mediaprobe/provider.h"

#include <mutex>

#include "mediaprobe/ffprobe/prober.h"

namespace mediaprobe {
namespace {
namespace provider_cc {

std::once_flag init_once;
// Written only inside call_once and not deleted, so references from GetInstance stay valid until
// the process ends.
const Provider* instance = nullptr;

}  // namespace provider_cc
}  // namespace

util::Result<model::MediaInfo> Provider::Probe(const util::Context& ctx, int video) const {
  if (!probe_) return util::Fail("media probe provider is nil");
  return probe_(ctx, video);
}

Provider NewProvider(ProbeFunc probe) { return Provider(std::move(probe)); }

util::Status Init() {
  std::call_once(provider_cc::init_once, [] { provider_cc::instance = new Provider(ProbeWithFFProbe); });
  (void)ffprobe::DefaultProbeCommand();
  if (const auto& program = ffprobe::FFProbeProgram(); !program)
    return util::FailWrap("ffprobe not found", program.error());
  return util::Ok();
}

const Provider& GetInstance() {
  (void)Init();
  // Init's error can be ignored because the instance is set before the program check, so the
  // pointer is not null even without ffprobe.
  return *provider_cc::instance;
}

util::Result<model::MediaInfo> ProbeWithFFProbe(const util::Context& ctx, int video) {
  return ffprobe::Probe(ctx, video);
}

}  // namespace mediaprobe
