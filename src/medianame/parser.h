#pragma once

#include <string_view>
#include <vector>

#include "medianame/model/outcome.h"
#include "medianame/options.h"
#include "medianame/postprocess/noise_words.h"
#include "medianame/result.h"
#include "medianame/rules/registry.h"
#include "medianame/trace.h"
#include "util/error.h"

namespace medianame {

// The only failure of a parse: a path that is blank after trimming.
inline constexpr util::ErrorId kErrEmptyInput{"empty input"};

// A result with the working record of its parse.
struct TracedResult {
  Result result;
  Trace trace;
};

// The film and TV name parser: path split and tokens, the evidence rules,
// title candidates, the decision and post-processing, in that order. Not
// changed after construction; any number of threads may parse at once.
class Parser {
 public:
  explicit Parser(Options opts);

  util::Result<Result> Parse(std::string_view path) const;
  util::Result<TracedResult> ParseWithTrace(std::string_view path) const;

 private:
  // The stages over the path; the context is left as a trace reads it when
  // `trace` is set.
  util::Result<model::ParseContext> Run(std::string_view path, bool trace, model::ParseOutcome* outcome) const;

  Options opts_;
  // opts_.NoiseWords trimmed and lower-cased once for the stages.
  postprocess::NoiseWords noise_words_;
  rules::Registry registry_;
};

// A parser with the default options changed by each option in order.
Parser NewParser(const std::vector<ParseOption>& options = {});

// Parses one path (folders and file name, or a file name): with no options by
// one shared default parser, else with a parser built for the options.
util::Result<Result> Parse(std::string_view path, const std::vector<ParseOption>& options = {});

// The public form of the internal outcome.
Result FromModel(model::ParseOutcome outcome);

}  // namespace medianame
