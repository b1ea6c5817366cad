#pragma once

namespace testsupport {

// A free TCP port on the loopback address, as the kernel hands it out.
int FreePort();

}  // namespace testsupport
