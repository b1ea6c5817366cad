/*
 * Turns bytes of unknown encoding into UTF-8: uchardet guesses a charset name, and ICU then
 * converts through UTF-16. DecodeToUtf8 calls Decoded, which takes the name from GuessCharset and
 * hands it to Decode once ICU has a name for it. When a step fails, the input bytes come back as
 * they were, so a caller gets no error and cannot tell kept bytes from converted ones.
 */
#include "mediaprobe/subtitle/charset.h"

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <optional>

#include "util/text.h"

namespace mediaprobe::subtitle {
namespace {
namespace charset_cc {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string GuessCharset(std::string_view bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                          &uchardet_delete);
  if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return "";
  // uchardet settles its answer only once told that the input has ended, so this must come before
  // the name is read.
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  return name ? name : "";
}

// Decodes with a converter of its own, so calls on many threads share nothing.
std::optional<std::string> Decode(std::string_view bytes, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open(charset, &status), &ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  std::u16string utf16(bytes.size() * 2 + 16, u'\0');
  int32_t len = ucnv_toUChars(conv.get(), utf16.data(), static_cast<int32_t>(utf16.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair is two units and four
  // bytes), so 5 units reserve 15 bytes; resize later trims the unused tail.
  std::string out(static_cast<size_t>(len) * 3, '\0');
  int32_t out_len = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, utf16.data(), len, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(out_len));
  return out;
}

std::string Decoded(std::string_view bytes) {
  std::string guess = GuessCharset(bytes);
  if (guess.empty() || util::EqualFold(guess, "UTF-8")) return std::string(bytes);
  UErrorCode status = U_ZERO_ERROR;
  const char* iana = ucnv_getCanonicalName(guess.c_str(), "IANA", &status);
  if (U_FAILURE(status) || iana == nullptr) return std::string(bytes);
  return Decode(bytes, iana).value_or(std::string(bytes));
}

}  // namespace charset_cc
}  // namespace

std::string DecodeToUtf8(std::string_view bytes) {
  if (bytes.empty()) return "";
  std::string text = charset_cc::Decoded(bytes);
  // Done after decoding, so a mark is dropped from kept and from converted text alike.
  if (text.starts_with(charset_cc::kUtf8Bom)) text.erase(0, charset_cc::kUtf8Bom.size());
  return text;
}

}  // namespace mediaprobe::subtitle
