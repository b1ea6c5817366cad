/*
 * Gives the parser's stages one shared vocabulary of rule names. The row macro is the single
 * source for rules that carry a strength and traits: expanded here it declares one RuleRow
 * constant per row, and expanded again in rule_ids.cc it fills the table that maps the same names
 * to the same traits. The plain constants after the rows hold a name only. Both kinds serve as a
 * std::string_view, so one step can record a finding under a constant and a later step can look
 * for it by comparing names.
 */
#pragma once

#include <string_view>

// The names of the parser's rules and steps, as its evidence, masks,
// candidates and reasons record them: each is written here once and named
// by its constant wherever a stage records or looks for it. A rule whose
// stage records its findings here is a row with their strength and traits.
namespace medianame::rule_id {

// What stages other than its own read of a rule's findings, one bit each.
enum RuleTrait : unsigned {
  // No bits set, so testing it for a trait with & gives zero. TraitsOf also returns it for a name
  // that has no row.
  kNoTraits = 0,
  // An episode it reads in the file name makes the file an episode outright.
  kStrongInFile = 1u << 0,
  // The number it reads as the file's episode is never the file's year.
  kSuppressesFileYear = 1u << 1,
  // A composition step of a file and its folders, whose episode may give the
  // file an alias title.
  kComposesEpisode = 1u << 2,
};

// A rule that records evidence: its name, the strength of its findings and
// its traits, written once here. It reads as its name wherever a name is
// asked for.
struct RuleRow {
  // A view, not a copy, so the characters must outlive the row. The rows below use string
  // literals, which last for the whole program.
  std::string_view id;
  // The rows run from 25 for the release-group rules to 100 for kEpisodeSxxexx. The composition
  // steps pass the whole row to AddEpisode and give no strength of their own, so a change here
  // needs no change there.
  int strength = 0;
  // RuleTrait bits joined with |, held as unsigned because that operator yields an integer, not a
  // RuleTrait. kSuppressesFileYear | kComposesEpisode is 2 | 4 = 6, so test one trait with &, not
  // with ==.
  unsigned traits = kNoTraits;

  // Not explicit, so a row converts silently where a name is expected. The result is the name
  // alone: code that receives it has to go back to the table for the traits.
  constexpr operator std::string_view() const { return id; }
};

// The rules whose stages record findings under them, one row each: the
// constant, the name, the strength of the findings and the traits.
#define ZEQ_MEDIANAME_RULE_ROWS(ROW)                                                                                 \
  /* Release groups. */                                                                                              \
  ROW(kReleaseGroupPrefix, "release.group_prefix", 25, kNoTraits)                                                    \
  ROW(kReleaseGroupTail, "release.group_tail", 25, kNoTraits)                                                        \
  /* The special rule. */                                                                                            \
  ROW(kSpecialCoursePart, "special.course_part", 80, kNoTraits)                                                      \
  ROW(kSpecialKind, "special.kind", 85, kNoTraits)                                                                   \
  ROW(kSpecialOpEd, "special.op_ed", 95, kNoTraits)                                                                  \
  ROW(kSpecialOpEdEpisode, "special.op_ed_episode", 82, kNoTraits)                                                   \
  ROW(kSpecialSerialEpisode, "special.serial_episode", 80, kNoTraits)                                                \
  ROW(kSpecialSerialKind, "special.serial_kind", 90, kNoTraits)                                                      \
  /* The episode rule, one name at a time. */                                                                        \
  ROW(kEpisodeCjkParenSeason, "episode.cjk_paren_season", 62, kNoTraits)                                             \
  ROW(kEpisodeCjkSeasonContext, "episode.cjk_season_context", 60, kNoTraits)                                         \
  ROW(kEpisodeCjkTitleSuffix, "episode.cjk_title_suffix", 94, kStrongInFile)                                         \
  ROW(kEpisodeCjkToken, "episode.cjk_token", 95, kStrongInFile)                                                      \
  ROW(kEpisodeE, "episode.e", 85, kStrongInFile)                                                                     \
  ROW(kEpisodeEmbeddedSxxexx, "episode.embedded_sxxexx", 98, kStrongInFile)                                          \
  ROW(kEpisodeEp, "episode.ep", 90, kStrongInFile)                                                                   \
  ROW(kEpisodeHanSeparatedNumber, "episode.han_separated_number", 80, kNoTraits)                                     \
  ROW(kEpisodeHanTitleSuffix, "episode.han_title_suffix", 88, kNoTraits)                                             \
  ROW(kEpisodeHyphenRange, "episode.hyphen_range", 75, kNoTraits)                                                    \
  ROW(kEpisodeOfCount, "episode.of_count", 80, kNoTraits)                                                            \
  ROW(kEpisodeOrdinalSeason, "episode.ordinal_season", 65, kNoTraits)                                                \
  ROW(kEpisodeRangeContext, "episode.range_context", 50, kNoTraits)                                                  \
  ROW(kEpisodeRangeContextSegment, "episode.range_context_segment", 58, kNoTraits)                                   \
  ROW(kEpisodeRomanAttachedSeasonContext, "episode.roman_attached_season_context", 62, kNoTraits)                    \
  ROW(kEpisodeSceneCode, "episode.scene_code", 80, kNoTraits)                                                        \
  ROW(kEpisodeSeasonEpisodeDigits, "episode.season_episode_digits", 90, kStrongInFile)                               \
  ROW(kEpisodeDottedSeasonEpisode, "episode.dotted_season_episode", 84, kNoTraits)                                   \
  ROW(kEpisodeSeasonContext, "episode.season_context", 65, kNoTraits)                                                \
  ROW(kEpisodeSxxexx, "episode.sxxexx", 100, kStrongInFile)                                                          \
  ROW(kEpisodeWord, "episode.word", 90, kNoTraits)                                                                   \
  ROW(kEpisodeXxx, "episode.xxx", 96, kStrongInFile)                                                                 \
  /* The episode rule, a name with its folders and blocks. */                                                        \
  ROW(kEpisodeBareNumber, "episode.bare_number", 70, kSuppressesFileYear)                                            \
  ROW(kEpisodeBlockTitleNumber, "episode.block_title_number", 76, kNoTraits)                                         \
  ROW(kEpisodeBracketEpisodeAbsolute, "episode.bracket_episode_absolute", 79, kNoTraits)                             \
  ROW(kEpisodeBracketGroupTitleNumber, "episode.bracket_group_title_number", 79, kNoTraits)                          \
  ROW(kEpisodeBracketReleaseNumber, "episode.bracket_release_number", 88, kStrongInFile)                             \
  ROW(kEpisodeBracketTitleDate, "episode.bracket_title_date", 86, kStrongInFile)                                     \
  ROW(kEpisodeBracketTitleNumberMetadata, "episode.bracket_title_number_metadata", 79, kStrongInFile)                \
  ROW(kEpisodeCollectionParentDefaultSeason, "episode.collection_parent_default_season", 84, kNoTraits)              \
  ROW(kEpisodeGroupNumberTitle, "episode.group_number_title", 76, kNoTraits)                                         \
  ROW(kEpisodeGroupTitleNumber, "episode.group_title_number", 68, kNoTraits)                                         \
  ROW(kEpisodeInlineSeasonNumericFile, "episode.inline_season_numeric_file", 74, kNoTraits)                          \
  ROW(kEpisodeLeadingGroupTitleHyphenNumber, "episode.leading_group_title_hyphen_number", 77, kStrongInFile)         \
  ROW(kEpisodeLeadingNumberTitle, "episode.leading_number_title", 72, kNoTraits)                                     \
  ROW(kEpisodeNearestSeriesTrailingNumber, "episode.nearest_series_trailing_number", 75, kComposesEpisode)           \
  ROW(kEpisodeParentCleanTitleBareFile, "episode.parent_clean_title_bare_file", 73,                                  \
      kSuppressesFileYear | kComposesEpisode)                                                                        \
  ROW(kEpisodeParentIndexedBareFile, "episode.parent_indexed_bare_file", 68, kSuppressesFileYear | kComposesEpisode) \
  ROW(kEpisodeParentRangePackBareFile, "episode.parent_range_pack_bare_file", 77,                                    \
      kSuppressesFileYear | kComposesEpisode)                                                                        \
  ROW(kEpisodeParentAttachedArabicSeason, "episode.parent_title_attached_arabic_season", 83, kNoTraits)              \
  ROW(kEpisodeParentTitleAttachedNumberTitle, "episode.parent_title_attached_number_title", 79, kComposesEpisode)    \
  ROW(kEpisodeParentTitleBareFile, "episode.parent_title_bare_file", 74, kSuppressesFileYear | kComposesEpisode)     \
  ROW(kEpisodeParentTitleEmbeddedNumber, "episode.parent_title_embedded_number", 79, kComposesEpisode)               \
  ROW(kEpisodeParentTitleHyphenNumber, "episode.parent_title_hyphen_number", 78, kComposesEpisode)                   \
  ROW(kEpisodeParentTitleNumberSpecialSuffix, "episode.parent_title_number_special_suffix", 78, kNoTraits)           \
  ROW(kEpisodeParentTitlePrefixedFile, "episode.parent_title_prefixed_file", 76, kComposesEpisode)                   \
  ROW(kEpisodeParentPrefixedFileYearTail, "episode.parent_title_prefixed_file_year_tail", 77, kNoTraits)             \
  ROW(kEpisodeRangeParentBareFile, "episode.range_parent_bare_file", 76, kSuppressesFileYear | kComposesEpisode)     \
  ROW(kEpisodeRangeParentSuffixNumber, "episode.range_parent_suffix_number", 78, kComposesEpisode)                   \
  ROW(kEpisodeRangeParentTitleNumber, "episode.range_parent_title_number", 78, kComposesEpisode)                     \
  ROW(kEpisodeSeasonContextBareFile, "episode.season_context_bare_file", 72, kSuppressesFileYear | kComposesEpisode)

// The braces fill RuleRow by position, so the argument order must follow its members. The row for
// kEpisodeE becomes kEpisodeE{"episode.e", 85, kStrongInFile}. Being inline, each constant is one
// object shared by all the source files that include this header.
#define ZEQ_MEDIANAME_DECLARE_RULE_ROW(constant, name, strength, traits) \
  inline constexpr RuleRow constant{name, strength, traits};
// No semicolon follows because each expanded row brings its own. A new row reaches both the
// constants and the traits table. A repeated constant fails to compile here, but a repeated name
// compiles and the table keeps just one of its entries, so names must be kept distinct by hand.
ZEQ_MEDIANAME_RULE_ROWS(ZEQ_MEDIANAME_DECLARE_RULE_ROW)
#undef ZEQ_MEDIANAME_DECLARE_RULE_ROW

// Release facts and years of the release rule, and the release-group rules.
inline constexpr std::string_view kReleaseAudio = "release.audio";
// Without a row, a name such as this has kNoTraits. To give it a strength or traits, move it into
// the rows and delete this line, since both would declare the same constant.
inline constexpr std::string_view kReleaseCodec = "release.codec";
inline constexpr std::string_view kReleaseContainer = "release.container";
// HasChecksumAfter searches for this name. AddBareNumericEpisode then accepts a number of two or
// more digits before the checksum as structured: 63 in "Title 63 [CRC]" qualifies, 2 in "Title 2
// [CRC]" does not.
inline constexpr std::string_view kReleaseCrc = "release.crc";
inline constexpr std::string_view kReleaseEdition = "release.edition";
inline constexpr std::string_view kReleaseEmbeddedTailYear = "release.embedded_tail_year";
inline constexpr std::string_view kReleaseFullYearSuffix = "release.full_year_suffix";
inline constexpr std::string_view kReleaseLanguage = "release.language";
// HasNumberBeside searches for this name on the token after a number. In "Title_05_1080.BD" it
// keeps the height from counting as a neighbour of 05, which would otherwise make
// AddBareNumericEpisode skip the episode.
inline constexpr std::string_view kReleaseResolution = "release.resolution";
inline constexpr std::string_view kReleaseSource = "release.source";
inline constexpr std::string_view kReleaseSourcePair = "release.source_pair";
inline constexpr std::string_view kReleaseTokens = "release.tokens";
inline constexpr std::string_view kReleaseVersionYear = "release.version_year";
// IsFilmReleaseFolder and OnlyBracketedYearsAfter find years by EvidenceKind::kYear, not by name,
// so to them it makes no difference which rule recorded the year.
inline constexpr std::string_view kReleaseYear = "release.year";

// Tokens of the release rule that are neither title nor release fact.
inline constexpr std::string_view kNoiseAirDate = "noise.air_date";
inline constexpr std::string_view kNoiseDecimalScore = "noise.decimal_score";
inline constexpr std::string_view kNoiseDomainMiddle = "noise.domain_middle";
inline constexpr std::string_view kNoiseFileSize = "noise.file_size";
inline constexpr std::string_view kNoiseListNumber = "noise.list_number";
inline constexpr std::string_view kNoiseMovieMark = "noise.movie_mark";
inline constexpr std::string_view kNoiseNumericDatePrefix = "noise.numeric_date_prefix";
inline constexpr std::string_view kNoiseSite = "noise.site";

// Words around a score or a release tag, masked beside them.
inline constexpr std::string_view kSupplementalAfterScoreBeforeRelease = "supplemental.after_score_before_release";
// OnlyBlocksOrMaskedFrom asks whether a token is masked, not under which name, so words masked
// under this one do not stop a bracket step from reading the number before them.
inline constexpr std::string_view kSupplementalBeforeReleaseTag = "supplemental.before_release_tag";
inline constexpr std::string_view kSupplementalBeforeTranslatedTitle = "supplemental.before_translated_title";
inline constexpr std::string_view kSupplementalBetweenTitleAndScore = "supplemental.between_title_and_score";
inline constexpr std::string_view kSupplementalLanguageDub = "supplemental.language_dub";

// Chinese packaging tails.
inline constexpr std::string_view kPackTailCnAudioPack = "pack_tail.cn_audio_pack";
inline constexpr std::string_view kPackTailCnMixedPack = "pack_tail.cn_mixed_pack";
inline constexpr std::string_view kPackTailCnQualityResolution = "pack_tail.cn_quality_resolution";
inline constexpr std::string_view kPackTailCnSourcePack = "pack_tail.cn_source_pack";
inline constexpr std::string_view kPackTailCnSubtitlePack = "pack_tail.cn_subtitle_pack";
inline constexpr std::string_view kPackTailCnVideoPack = "pack_tail.cn_video_pack";

// The special rule.
inline constexpr std::string_view kSpecialTokens = "special.tokens";

// Seasons, episodes and ranges that the episode rule reads from one name.
inline constexpr std::string_view kEpisodeSpacedRange = "episode.spaced_range";
// Not the name of every masked version mark: the V2 of "[1093][V2]" is masked under
// kEpisodeBracketGroupTitleNumber, and marks after an absolute number under
// kEpisodeAbsoluteNumber.
inline constexpr std::string_view kEpisodeVersion = "episode.version";

// Episodes composed from a name with its folders and blocks.
inline constexpr std::string_view kEpisodeAbsoluteNumber = "episode.absolute_number";
// Masks at most two tokens after the year: numbers from 1 to 31, or a month-day range first. With
// 2024, 03 and 16 at tokens 3 to 5, the mask covers 4 and 5, and the year stays outside it.
inline constexpr std::string_view kEpisodeBracketTitleDateContext = "episode.bracket_title_date_context";
// Masks what stands between the episode and the first reasonable year after it. With the episode
// at token 2 and the year at 5, that is tokens 3 and 4. Nothing is masked when the two are
// adjacent or no year follows.
inline constexpr std::string_view kEpisodeBracketTitleDatePart = "episode.bracket_title_date_part";
// Recorded for folders as well as the file, from the start of the count tail to the end of the
// segment, before the context steps run on the file.
inline constexpr std::string_view kEpisodeCollectionCountTail = "episode.collection_count_tail";
// Masks a whole segment. It is tested separately from the count tail, so one segment can carry
// both masks.
inline constexpr std::string_view kEpisodeCollectionMetaSegment = "episode.collection_meta_segment";
// Masks the token right after the number when it reads "end" in any letter case and lies in the
// number's block, or anywhere in the name when no block holds the number.
inline constexpr std::string_view kEpisodeEndMark = "episode.end_mark";
// Covers just the one "end" token after the number, and is not recorded when that word is absent.
inline constexpr std::string_view kEpisodeInlineSeasonNumericFileTail = "episode.inline_season_numeric_file_tail";
// Masks from token 0 to the end of the leading part. AddBracketGroupTitleNumberEpisode records it
// when the first block is metadata, or when the first two blocks both contain CJK text or both
// lack it. If just one does, they count as one title in two scripts and stay unmasked.
inline constexpr std::string_view kEpisodeLeadingGroupBlock = "episode.leading_group_block";
// Masks everything after the file's opening number, but only when that is all site noise. A plain
// title after the number stays unmasked.
inline constexpr std::string_view kEpisodeSeasonContextSiteNoiseTail = "episode.season_context_site_noise_tail";
inline constexpr std::string_view kEpisodeStructure = "episode.structure";

// Title candidates and the compositions of file titles.
inline constexpr std::string_view kCandidateAttachedReleaseTailTrimmed = "candidate.attached_release_tail_trimmed";
// The recorded name says collection_owner where the constant says Owner, so search for the string
// when tracing a result back to its rule.
inline constexpr std::string_view kCandidateOwnerBilingualSplit = "candidate.collection_owner_bilingual_split";
inline constexpr std::string_view kCandidateCollectionOwnerPrefixTrimmed = "candidate.collection_owner_prefix_trimmed";
inline constexpr std::string_view kCandidateComposeBilingualYearTitle = "candidate.compose_bilingual_year_title";
inline constexpr std::string_view kCandidateComposeEpisodeFileAlias = "candidate.compose_episode_file_alias";
inline constexpr std::string_view kCandidateComposeRefinedFileTitle = "candidate.compose_refined_file_title";
inline constexpr std::string_view kCandidateComposeTitleRuns = "candidate.compose_title_runs";
inline constexpr std::string_view kCandidateLeadingYearFileFallback = "candidate.leading_year_file_fallback";
inline constexpr std::string_view kCandidateLeadingYearNumericAlias = "candidate.leading_year_numeric_alias";
inline constexpr std::string_view kCandidateLocalCleanedTokens = "candidate.local_cleaned_tokens";
inline constexpr std::string_view kCandidateLocalLeadingYearAlias = "candidate.local_leading_year_alias";
inline constexpr std::string_view kCandidateLocalTitleRun = "candidate.local_title_run";
inline constexpr std::string_view kCandidateParentDisplayTitle = "candidate.parent_display_title";
inline constexpr std::string_view kCandidateParentFallback = "candidate.parent_fallback";
inline constexpr std::string_view kCandidateParentPreferred = "candidate.parent_preferred";
inline constexpr std::string_view kCandidateSlashAlternativeTitle = "candidate.slash_alternative_title";
inline constexpr std::string_view kCandidateWeakAttachedYearTrimmed = "candidate.weak_attached_year_trimmed";

// The decision of the media type.
inline constexpr std::string_view kDecideBilingualParentMovie = "decide.bilingual_parent_movie";
inline constexpr std::string_view kDecideEpisodeCompose = "decide.episode_compose";
inline constexpr std::string_view kDecideEpisodeFileStrong = "decide.episode_file_strong";
inline constexpr std::string_view kDecideIndexedClip = "decide.indexed_clip";
inline constexpr std::string_view kDecideIndexedEventClip = "decide.indexed_event_clip";
inline constexpr std::string_view kDecideMovieRelease = "decide.movie_release";
inline constexpr std::string_view kDecideMovieYear = "decide.movie_year";
inline constexpr std::string_view kDecideSpecialEpisode = "decide.special_episode";
inline constexpr std::string_view kDecideSpecialVideoException = "decide.special_video_exception";
inline constexpr std::string_view kDecideUnknown = "decide.unknown";
inline constexpr std::string_view kDecideWeakTitleMovie = "decide.weak_title_movie";

}  // namespace medianame::rule_id
