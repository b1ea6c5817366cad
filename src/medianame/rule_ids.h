#pragma once

#include <string_view>

// The names of the parser's rules and steps, as its evidence, masks,
// candidates and reasons record them: each is written here once and named
// by its constant wherever a stage records or looks for it.
namespace medianame::rule_id {

// Release facts and years of the release rule, and the release-group rules.
inline constexpr std::string_view kReleaseAudio = "release.audio";
inline constexpr std::string_view kReleaseCodec = "release.codec";
inline constexpr std::string_view kReleaseContainer = "release.container";
inline constexpr std::string_view kReleaseCrc = "release.crc";
inline constexpr std::string_view kReleaseEdition = "release.edition";
inline constexpr std::string_view kReleaseEmbeddedTailYear = "release.embedded_tail_year";
inline constexpr std::string_view kReleaseFullYearSuffix = "release.full_year_suffix";
inline constexpr std::string_view kReleaseGroupPrefix = "release.group_prefix";
inline constexpr std::string_view kReleaseGroupTail = "release.group_tail";
inline constexpr std::string_view kReleaseLanguage = "release.language";
inline constexpr std::string_view kReleaseResolution = "release.resolution";
inline constexpr std::string_view kReleaseSource = "release.source";
inline constexpr std::string_view kReleaseSourcePair = "release.source_pair";
inline constexpr std::string_view kReleaseTokens = "release.tokens";
inline constexpr std::string_view kReleaseVersionYear = "release.version_year";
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
inline constexpr std::string_view kSpecialCoursePart = "special.course_part";
inline constexpr std::string_view kSpecialKind = "special.kind";
inline constexpr std::string_view kSpecialOpEd = "special.op_ed";
inline constexpr std::string_view kSpecialOpEdEpisode = "special.op_ed_episode";
inline constexpr std::string_view kSpecialSerialEpisode = "special.serial_episode";
inline constexpr std::string_view kSpecialSerialKind = "special.serial_kind";
inline constexpr std::string_view kSpecialTokens = "special.tokens";

// Seasons, episodes and ranges that the episode rule reads from one name.
inline constexpr std::string_view kEpisodeCjkParenSeason = "episode.cjk_paren_season";
inline constexpr std::string_view kEpisodeCjkSeasonContext = "episode.cjk_season_context";
inline constexpr std::string_view kEpisodeCjkTitleSuffix = "episode.cjk_title_suffix";
inline constexpr std::string_view kEpisodeCjkToken = "episode.cjk_token";
inline constexpr std::string_view kEpisodeE = "episode.e";
inline constexpr std::string_view kEpisodeEmbeddedSxxexx = "episode.embedded_sxxexx";
inline constexpr std::string_view kEpisodeEp = "episode.ep";
inline constexpr std::string_view kEpisodeHanSeparatedNumber = "episode.han_separated_number";
inline constexpr std::string_view kEpisodeHanTitleSuffix = "episode.han_title_suffix";
inline constexpr std::string_view kEpisodeHyphenRange = "episode.hyphen_range";
inline constexpr std::string_view kEpisodeOfCount = "episode.of_count";
inline constexpr std::string_view kEpisodeOrdinalSeason = "episode.ordinal_season";
inline constexpr std::string_view kEpisodeRangeContext = "episode.range_context";
inline constexpr std::string_view kEpisodeRangeContextSegment = "episode.range_context_segment";
inline constexpr std::string_view kEpisodeRomanAttachedSeasonContext = "episode.roman_attached_season_context";
inline constexpr std::string_view kEpisodeSceneCode = "episode.scene_code";
inline constexpr std::string_view kEpisodeSeasonContext = "episode.season_context";
inline constexpr std::string_view kEpisodeSpacedRange = "episode.spaced_range";
inline constexpr std::string_view kEpisodeSxxexx = "episode.sxxexx";
inline constexpr std::string_view kEpisodeVersion = "episode.version";
inline constexpr std::string_view kEpisodeWord = "episode.word";
inline constexpr std::string_view kEpisodeXxx = "episode.xxx";

// Episodes composed from a name with its folders and blocks.
inline constexpr std::string_view kEpisodeAbsoluteNumber = "episode.absolute_number";
inline constexpr std::string_view kEpisodeBareNumber = "episode.bare_number";
inline constexpr std::string_view kEpisodeBlockTitleNumber = "episode.block_title_number";
inline constexpr std::string_view kEpisodeBracketEpisodeAbsolute = "episode.bracket_episode_absolute";
inline constexpr std::string_view kEpisodeBracketGroupTitleNumber = "episode.bracket_group_title_number";
inline constexpr std::string_view kEpisodeBracketReleaseNumber = "episode.bracket_release_number";
inline constexpr std::string_view kEpisodeBracketTitleDate = "episode.bracket_title_date";
inline constexpr std::string_view kEpisodeBracketTitleDateContext = "episode.bracket_title_date_context";
inline constexpr std::string_view kEpisodeBracketTitleDatePart = "episode.bracket_title_date_part";
inline constexpr std::string_view kEpisodeBracketTitleNumberMetadata = "episode.bracket_title_number_metadata";
inline constexpr std::string_view kEpisodeCollectionCountTail = "episode.collection_count_tail";
inline constexpr std::string_view kEpisodeCollectionMetaSegment = "episode.collection_meta_segment";
inline constexpr std::string_view kEpisodeCollectionParentDefaultSeason = "episode.collection_parent_default_season";
inline constexpr std::string_view kEpisodeEndMark = "episode.end_mark";
inline constexpr std::string_view kEpisodeGroupNumberTitle = "episode.group_number_title";
inline constexpr std::string_view kEpisodeGroupTitleNumber = "episode.group_title_number";
inline constexpr std::string_view kEpisodeInlineSeasonNumericFile = "episode.inline_season_numeric_file";
inline constexpr std::string_view kEpisodeInlineSeasonNumericFileTail = "episode.inline_season_numeric_file_tail";
inline constexpr std::string_view kEpisodeLeadingGroupBlock = "episode.leading_group_block";
inline constexpr std::string_view kEpisodeLeadingGroupTitleHyphenNumber = "episode.leading_group_title_hyphen_number";
inline constexpr std::string_view kEpisodeLeadingNumberTitle = "episode.leading_number_title";
inline constexpr std::string_view kEpisodeNearestSeriesTrailingNumber = "episode.nearest_series_trailing_number";
inline constexpr std::string_view kEpisodeParentCleanTitleBareFile = "episode.parent_clean_title_bare_file";
inline constexpr std::string_view kEpisodeParentIndexedBareFile = "episode.parent_indexed_bare_file";
inline constexpr std::string_view kEpisodeParentRangePackBareFile = "episode.parent_range_pack_bare_file";
inline constexpr std::string_view kEpisodeParentAttachedArabicSeason = "episode.parent_title_attached_arabic_season";
inline constexpr std::string_view kEpisodeParentTitleAttachedNumberTitle = "episode.parent_title_attached_number_title";
inline constexpr std::string_view kEpisodeParentTitleBareFile = "episode.parent_title_bare_file";
inline constexpr std::string_view kEpisodeParentTitleEmbeddedNumber = "episode.parent_title_embedded_number";
inline constexpr std::string_view kEpisodeParentTitleHyphenNumber = "episode.parent_title_hyphen_number";
inline constexpr std::string_view kEpisodeParentTitleNumberSpecialSuffix = "episode.parent_title_number_special_suffix";
inline constexpr std::string_view kEpisodeParentTitlePrefixedFile = "episode.parent_title_prefixed_file";
inline constexpr std::string_view kEpisodeParentPrefixedFileYearTail = "episode.parent_title_prefixed_file_year_tail";
inline constexpr std::string_view kEpisodeRangeParentBareFile = "episode.range_parent_bare_file";
inline constexpr std::string_view kEpisodeRangeParentSuffixNumber = "episode.range_parent_suffix_number";
inline constexpr std::string_view kEpisodeRangeParentTitleNumber = "episode.range_parent_title_number";
inline constexpr std::string_view kEpisodeSeasonContextBareFile = "episode.season_context_bare_file";
inline constexpr std::string_view kEpisodeSeasonContextSiteNoiseTail = "episode.season_context_site_noise_tail";
inline constexpr std::string_view kEpisodeStructure = "episode.structure";

// Title candidates and the compositions of file titles.
inline constexpr std::string_view kCandidateAttachedReleaseTailTrimmed = "candidate.attached_release_tail_trimmed";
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
