#pragma once

#include <string>
#include <string_view>

namespace mediaprobe::subtitle {

// Text of any character set as UTF-8: the detector's guess, looked up among
// the IANA charset names and aliases, decodes the bytes; without a usable
// guess (or for UTF-8) the bytes are kept. A UTF-8 byte-order mark is removed.
std::string DecodeToUtf8(std::string_view bytes);

}  // namespace mediaprobe::subtitle
