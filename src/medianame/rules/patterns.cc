#include "medianame/rules/patterns.h"

namespace medianame::rules {

const RulePatterns& Patterns() {
  static const RulePatterns* patterns = new RulePatterns;
  return *patterns;
}

}  // namespace medianame::rules
