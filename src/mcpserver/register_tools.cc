/*
 * Publishes the movie library functions as MCP tools. A registration pairs a tool name and a
 * Chinese description with a const member function of one of two tool groups, and the argument and
 * result types are deduced from that function. The groups are built once per call and shared by
 * the tools that use them.
 */
#include "mcpserver/register_tools.h"

#include "mcpserver/add_tool.h"
#include "mcpserver/business/library_tools.h"
#include "mcpserver/business/media_tools.h"

namespace mcpserver {
namespace {
namespace register_tools_cc {

using business::RequestContext;

// A business function bound to its tool group, which lives as long as the
// registered tool.
template <typename Group, typename In, typename Out>
void Add(Server& server, ToolInfo info, std::shared_ptr<const Group> group,
         util::Result<Out> (Group::*fn)(const RequestContext&, const In&) const) {
  // The closure owns a share of the group and calls the member through the stored pointer. Several
  // tools run on one group object, so its member functions must tolerate calls at the same time.
  AddTool<In, Out>(server, std::move(info),
                   [group, fn](const RequestContext& rc, const In& in) { return ((*group).*fn)(rc, in); });
}

}  // namespace register_tools_cc
}  // namespace

void RegisterTools(Server& server, std::shared_ptr<runtime::servicemanager::ServiceManager> sm) {
  // Both groups receive the same service manager, so sm is passed without a move. After this
  // function returns, the shares held in the tool closures keep the groups alive.
  auto media = std::make_shared<const business::MediaTools>(sm);
  auto libraries = std::make_shared<const business::LibraryTools>(sm);
  using business::LibraryTools;
  using business::MediaTools;
  // The name is the key that tools/call looks up, so renaming a tool breaks clients that still
  // send the old name. A changed parameter or result type of the member changes the AddTool
  // instantiation with no edit here.
  register_tools_cc::Add(server, {"movie_list_libraries", "列出当前用户的影视媒体库，包括扫描状态、路径和视频数量。"},
                         libraries, &LibraryTools::ListLibraries);
  register_tools_cc::Add(
      server, {"movie_get_library_items", "获取指定媒体库的顶层展示条目列表，适合浏览某个库中的电影、剧集和目录。"},
      libraries, &LibraryTools::GetLibraryItems);
  register_tools_cc::Add(server, {"movie_list_media", "按分类、媒体库、年份、评分排序等条件分页列出媒体条目。"}, media,
                         &MediaTools::ListMedia);
  register_tools_cc::Add(server,
                         {"movie_search_media", "按关键词搜索影视内容，返回全量结果以及电影、剧集、人物等分组结果。"},
                         media, &MediaTools::SearchMedia);
  register_tools_cc::Add(
      server, {"movie_get_media_detail", "按媒体 ID 获取单个媒体条目的完整详情，包括元数据、轨道和用户观看状态。"},
      media, &MediaTools::GetMediaDetail);
  register_tools_cc::Add(
      server,
      {"movie_get_media_by_path", "按媒体文件路径获取单个媒体条目的详情，适合用户直接贴入文件路径后让 AI 继续处理。"},
      media, &MediaTools::GetMediaByPath);
  register_tools_cc::Add(server,
                         {"movie_get_media_facets",
                          "获取当前筛选条件下的影视筛选聚合信息，包括分类、类型、语言、年份、清晰度和观看状态。"},
                         media, &MediaTools::GetMediaFacets);
  register_tools_cc::Add(server, {"movie_list_genre_overviews", "列出影视类型概览，每个类型附带数量和封面样例。"},
                         media, &MediaTools::ListGenreOverviews);
  register_tools_cc::Add(server, {"movie_list_year_overviews", "列出影视年份概览，每个年份附带数量和封面样例。"}, media,
                         &MediaTools::ListYearOverviews);
  // This tool and the next submit a match instead of reading the catalogue. They are registered
  // just like the others, so the description is what tells the caller about it.
  register_tools_cc::Add(server,
                         {"movie_manual_scrape_movie",
                          "提交电影手动匹配。AI 可自行从外部获取正确的 TMDB ID，然后调用此工具把指定媒体匹配成电影。"},
                         media, &MediaTools::ManualScrapeMovie);
  register_tools_cc::Add(
      server,
      {"movie_manual_scrape_tv_season",
       "提交电视剧季度手动匹配。AI 需提供 seriesTmdbId、seasonNumber，以及 mediaId 到 episodeNumber 的绑定列表。"},
      media, &MediaTools::ManualScrapeTVSeason);
}

}  // namespace mcpserver
