#pragma once

#include "medianame/decide/input.h"
#include "medianame/model/outcome.h"
#include "medianame/model/parse_context.h"

namespace medianame::decide {

// The decision stage: media type, confidence and its one reason, the kept
// numbers, special kind, release facts and the raw episode title. A traced
// context keeps its candidates and gets the outcome's reasons as
// ctx.DecisionReasons; otherwise its candidates move to the outcome.
model::ParseOutcome Decide(model::ParseContext& ctx);

// The type, confidence and reason by the first of the ordered rules that holds.
void DecideType(model::ParseOutcome& out, const DecisionInput& in);
// The file tokens after its first episode token up to the next release,
// special or (mostly) year evidence, masked tokens left out.
void FillEpisodeTitle(model::ParseOutcome& out, const DecisionInput& in);

}  // namespace medianame::decide
