/*
 * Returns two macros that the build has to define as C strings.
 */
#include "app/build_stamp.h"

namespace app {

const char* BuildVersion() { return ZEQ_APP_VERSION; }
const char* BuildTime() { return ZEQ_BUILD_TIME; }

}  // namespace app
