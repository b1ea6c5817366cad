#pragma once

namespace app {

// The version ("dev" for development builds) and the build time in UTC
// (RFC 3339), fixed when the program is built.
const char* BuildVersion();
const char* BuildTime();

}  // namespace app
