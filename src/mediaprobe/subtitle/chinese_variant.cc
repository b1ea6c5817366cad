/*
 * Tells the two Chinese scripts apart by running a text through OpenCC and checking whether it
 * changes. Open and Convert turn OpenCC's exceptions into null and nullopt, which the detection
 * treats as no evidence. The shorter DetectChineseVariant passes the two process-wide converters
 * to the longer one, which decides.
 */
#include "mediaprobe/subtitle/chinese_variant.h"

#include <exception>
#include <opencc/SimpleConverter.hpp>

#include "mediaprobe/subtitle/detection_text.h"
#include "util/utf8.h"

namespace mediaprobe::subtitle {

ScriptConverter::ScriptConverter(std::unique_ptr<opencc::SimpleConverter> impl) : impl_(std::move(impl)) {}
// Defined here because the header only forward-declares SimpleConverter, and unique_ptr needs the
// complete type to delete it.
ScriptConverter::~ScriptConverter() = default;

std::unique_ptr<ScriptConverter> ScriptConverter::Open(const std::string& config) {
  try {
    return std::unique_ptr<ScriptConverter>(new ScriptConverter(std::make_unique<opencc::SimpleConverter>(config)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<std::string> ScriptConverter::Convert(const std::string& text) const {
  try {
    return impl_->Convert(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const ScriptConverter* GetT2SConverter() {
  // A local static is initialized once even under concurrent first calls; release() gives up
  // ownership, so the converter is still usable while other statics are destroyed at exit.
  static const ScriptConverter* converter = ScriptConverter::Open("t2s.json").release();
  return converter;
}

const ScriptConverter* GetS2TConverter() {
  static const ScriptConverter* converter = ScriptConverter::Open("s2t.json").release();
  return converter;
}

std::string DetectChineseVariant(std::string_view text, const ScriptConverter* t2s, const ScriptConverter* s2t) {
  // OpenCC reads past the end of a truncated UTF-8 sequence.
  std::string normalized = util::SanitizeUtf8(NormalizeDetectionText(text));
  if (normalized.empty() || t2s == nullptr) return "";
  // Tested first, so a mixed text such as "汉漢" counts as traditional: it becomes "汉汉".
  if (auto simplified = t2s->Convert(normalized); simplified && *simplified != normalized) return "traditional";
  if (s2t == nullptr) return "";
  if (auto traditional = s2t->Convert(normalized); traditional && *traditional != normalized) return "simplified";
  return "";
}

std::string DetectChineseVariant(std::string_view text) {
  return DetectChineseVariant(text, GetT2SConverter(), GetS2TConverter());
}

}  // namespace mediaprobe::subtitle
