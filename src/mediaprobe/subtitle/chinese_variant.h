#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace opencc {
class SimpleConverter;
}

namespace mediaprobe::subtitle {

// One OpenCC conversion between the Chinese scripts, shared by all threads.
// Open answers null when the configuration or its data cannot be loaded.
class ScriptConverter {
 public:
  static std::unique_ptr<ScriptConverter> Open(const std::string& config);
  ~ScriptConverter();

  std::optional<std::string> Convert(const std::string& text) const;

 private:
  explicit ScriptConverter(std::unique_ptr<opencc::SimpleConverter> impl);
  std::unique_ptr<opencc::SimpleConverter> impl_;
};

// The process-wide "t2s.json" and "s2t.json" converters, created on first use;
// null for good when their creation failed.
const ScriptConverter* GetT2SConverter();
const ScriptConverter* GetS2TConverter();

// "traditional" when converting to simplified changes the text, else
// "simplified" when converting to traditional changes it, else "" (also
// when a converter is missing).
std::string DetectChineseVariant(std::string_view text, const ScriptConverter* t2s, const ScriptConverter* s2t);
std::string DetectChineseVariant(std::string_view text);

}  // namespace mediaprobe::subtitle
