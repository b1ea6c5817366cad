/*
 * Builds the shared pattern set on the first call and keeps it.
 */
#include "medianame/postprocess/patterns.h"

namespace medianame::postprocess {

const PostPatterns& Patterns() {
  static const PostPatterns* patterns = new PostPatterns;
  return *patterns;
}

}  // namespace medianame::postprocess
