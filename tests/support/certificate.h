#pragma once

#include <string>

#include "support/tool.h"

namespace testsupport {

// A self-signed certificate for 127.0.0.1, made with openssl, valid for a
// day: `dir`/cert.pem and its key `dir`/key.pem.
ToolRun MakeCertificate(const std::string& dir);

}  // namespace testsupport
