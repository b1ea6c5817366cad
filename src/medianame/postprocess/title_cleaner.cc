#include "medianame/postprocess/title_cleaner.h"

#include "medianame/postprocess/clean_title.h"

namespace medianame::postprocess {

const std::string& TitleCleaner::Clean(const std::string& value) {
  auto it = cache_.find(value);
  if (it == cache_.end()) it = cache_.emplace(value, CleanTitle(value, noise_words_)).first;
  return it->second;
}

}  // namespace medianame::postprocess
