/*
 * Makes the test certificate with a single openssl run; -nodes leaves the key without a
 * passphrase, and subjectAltName carries the address clients check.
 */
#include "support/certificate.h"

namespace testsupport {

ToolRun MakeCertificate(const std::string& dir) {
  return RunTool("openssl", {"req", "-x509", "-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                             "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"});
}

}  // namespace testsupport
