/*
 * Ties the members of the metadata records to their JSON keys. The records nest: the top one holds
 * the parsed facts and the decision trace, the trace holds the two verdicts, and these hold score
 * reasons and candidates, each with its own description here. Renaming a key changes the JSON, not
 * the member.
 */
#include "mediameta/metadata.h"

namespace mediameta {

util::Record<ScoreReason> DescribeRecord(util::TypeTag<ScoreReason>) {
  using T = ScoreReason;
  return util::Record<T>().Field("name", &T::Name).Field("score", &T::Score);
}

util::Record<ParseInfo> DescribeRecord(util::TypeTag<ParseInfo>) {
  using T = ParseInfo;
  // The base's fields come from its own description, so only the added one is listed.
  return util::Record<T>().EmbedBase<model::ParseInfoCore>().OmitEmpty("rawName", &T::RawName);
}

util::Record<SearchDecision> DescribeRecord(util::TypeTag<SearchDecision>) {
  using T = SearchDecision;
  // Score, threshold and verdict are plain fields, because 0 and false are real answers here.
  return util::Record<T>()
      .Field("score", &T::Score)
      .Field("threshold", &T::Threshold)
      .Field("shouldSearch", &T::ShouldSearch)
      .OmitEmpty("reasons", &T::Reasons);
}

util::Record<CandidatePreview> DescribeRecord(util::TypeTag<CandidatePreview>) {
  using T = CandidatePreview;
  // A score or rank of 0 still says something, while a year or duration of 0 is left out.
  return util::Record<T>()
      .OmitEmpty("id", &T::ID)
      .OmitEmpty("title", &T::Title)
      .OmitEmpty("originalTitle", &T::OriginalTitle)
      .Field("score", &T::Score)
      .Field("rank", &T::Rank)
      .OmitEmpty("year", &T::Year)
      .OmitEmpty("durationSecond", &T::DurationSecond)
      .OmitEmpty("reasons", &T::Reasons);
}

util::Record<PostMatchDecision> DescribeRecord(util::TypeTag<PostMatchDecision>) {
  using T = PostMatchDecision;
  // A scoreGap of 0 means a tie between the two best candidates, so it is kept.
  return util::Record<T>()
      .Field("accepted", &T::Accepted)
      .Field("score", &T::Score)
      .Field("threshold", &T::Threshold)
      .Field("scoreGap", &T::ScoreGap)
      .OmitEmpty("candidateId", &T::CandidateID)
      .OmitEmpty("candidateTitle", &T::CandidateTitle)
      .OmitEmpty("reasons", &T::Reasons)
      .OmitEmpty("candidates", &T::Candidates);
}

util::Record<DecisionInfo> DescribeRecord(util::TypeTag<DecisionInfo>) {
  using T = DecisionInfo;
  return util::Record<T>().OmitEmpty("preSearch", &T::PreSearch).OmitEmpty("postMatch", &T::PostMatch);
}

util::Record<Metadata> DescribeRecord(util::TypeTag<Metadata>) {
  using T = Metadata;
  // The mapping fills video for a file without TMDB metadata and otherwise copies movie and tv; a
  // fetch by id has no decision.
  return util::Record<T>()
      .Field("kind", &T::Kind)
      .Field("matched", &T::Matched)
      .Field("parse", &T::Parse)
      .OmitEmpty("video", &T::Video)
      .OmitEmpty("movie", &T::Movie)
      .OmitEmpty("tv", &T::TV)
      .OmitEmpty("source", &T::Source)
      .OmitEmpty("decision", &T::Decision);
}

}  // namespace mediameta
