/*
 * Maps a rule name to its trait bits through a table built on first use from the header's rows.
 */
#include "medianame/rule_ids.h"

#include <unordered_map>

namespace medianame::rule_id {

unsigned TraitsOf(std::string_view rule) {
#define ZEQ_MEDIANAME_RULE_TRAITS(constant, name, strength, traits) {name, traits},
  // Never deleted, so lookups remain valid during static destruction.
  static const auto* traits =
      new std::unordered_map<std::string_view, unsigned>{ZEQ_MEDIANAME_RULE_ROWS(ZEQ_MEDIANAME_RULE_TRAITS)};
#undef ZEQ_MEDIANAME_RULE_TRAITS
  const auto it = traits->find(rule);
  return it == traits->end() ? kNoTraits : it->second;
}

}  // namespace medianame::rule_id
