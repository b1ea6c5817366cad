/*
 * Makes short reference ids for tool results, from OpenSSL's random bytes first and from the clock
 * if those fail; both ways give the same length.
 */
#include "mcpserver/ref_id.h"

#include <openssl/rand.h>

#include <cstdint>
#include <string_view>

namespace mcpserver {
namespace {
namespace ref_id_cc {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLength = 8;

}  // namespace ref_id_cc
}  // namespace

std::string NewToolRefID() {
  unsigned char bytes[ref_id_cc::kLength];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return ClockRefID(std::chrono::system_clock::now());
  std::string id = "ref_";
  // The remainder maps a byte onto the 36 characters: 37 gives index 1, "b".
  for (unsigned char b : bytes) id.push_back(ref_id_cc::kAlphabet[b % ref_id_cc::kAlphabet.size()]);
  return id;
}

std::string ClockRefID(std::chrono::system_clock::time_point now) {
  int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t rest = static_cast<uint64_t>(nanos);
  std::string digits;
  // The body runs once even for zero, so the epoch itself gives "ref_00000000".
  do {
    digits.insert(digits.begin(), kDigits[rest % 36]);
    rest /= 36;
  } while (rest > 0);
  // The low digits change fastest, so the high ones are the ones dropped.
  if (digits.size() > ref_id_cc::kLength) digits = digits.substr(digits.size() - ref_id_cc::kLength);
  return "ref_" + std::string(ref_id_cc::kLength - digits.size(), '0') + digits;
}

}  // namespace mcpserver
