#pragma once

#include <array>
#include <string_view>

namespace medianame {

// Names of download sites, subtitle groups and a download tool that mark noise
// in file names. The parser only needs them to be words that do not occur in
// real titles; these are the project's own maintained choices.

// A download tool's name followed by "下载", a generic folder title.
inline constexpr std::string_view kDownloadToolFolder = "飞梭下载";

// Lower-case Latin labels of film-download sites (3 to 8 letters and digits).
inline constexpr std::array<std::string_view, 14> kSiteLabels = {"zqmovie", "dl4zq",  "qvhd8", "zqbt",   "hdzqx",
                                                                 "mvzq99",  "zqtorr", "bt9zq", "zqyyds", "zqrip",
                                                                 "pianzq",  "zq1080", "zqhub", "vvzqv"};

// Chinese names of download sites, subtitle groups and the download tool.
inline constexpr std::array<std::string_view, 7> kChineseSiteNames = {
    "泽其影视", "泽其电影网", "泽其字幕组", "青蛙影院", "蓝鲸下载站", "飞梭下载", "泽其高清网"};

// The two-character name of a film-rating site, a marker of ranking-list
// folders.
inline constexpr std::string_view kRatingSiteName = "泽评";

// One further five-letter site label.
inline constexpr std::string_view kExtraSiteLabel = "zqbox";

// Further noise of title cleaning: a cloud-disk service's name followed by
// "下载", an uploader label, the Latin names of a film-rating site and of a
// film database, and a cartoon edition's complete-collection label.
inline constexpr std::string_view kCloudDiskDownloadLabel = "泽云盘下载";
inline constexpr std::string_view kUploaderLabel = "zqupx";
inline constexpr std::string_view kRatingSiteLatinName = "zeping";
inline constexpr std::string_view kFilmDatabaseName = "zqmdb";
inline constexpr std::string_view kCartoonCollectionLabel = "泽其版总合集";

}  // namespace medianame
