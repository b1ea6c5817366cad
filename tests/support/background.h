#pragma once

#include "util/context.h"

namespace testsupport {

// The context of a call that no deadline ends and nothing cancels.
inline const util::Context kBg = util::Context::Background();

}  // namespace testsupport
