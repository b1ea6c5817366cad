/*
 * Turns plain and nullable times into text, with empty text standing for a missing time.
 */
#include "media/domain/time_text.h"

namespace media::domain {

std::string FormatTimeText(util::SysTime t) { return t == util::SysTime{} ? "" : util::FormatRFC3339(t); }

std::string FormatTimeText(const std::optional<util::SysTime>& t) { return t ? util::FormatRFC3339(*t) : ""; }

}  // namespace media::domain
