#include <fmt/format.h>

#include <algorithm>
#include <future>

#include "media/store/item_row.h"
#include "media/store/list_query.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;
using domain::NormalizedMediaListQuery;

namespace {
namespace media_list_cc {

// One group per show: a series, its seasons and its episodes share a key;
// anything else is a group of its own.
constexpr std::string_view kShowKeyWindow =
    "ROW_NUMBER() OVER (PARTITION BY CASE "
    "WHEN media_items.item_type IN ('Series', 'Season', 'Episode') AND media_items.top_tmdb_id <> '' "
    "THEN 'tv:' || media_items.top_tmdb_id "
    "WHEN media_items.item_type = 'Season' AND media_items.tmdb_id <> '' THEN 'tv:' || media_items.tmdb_id "
    "WHEN media_items.item_type = 'Series' AND media_items.tmdb_id <> '' THEN 'tv:' || media_items.tmdb_id "
    "ELSE media_items.item_type || ':' || media_items.id::text "
    "END ORDER BY media_user_states.last_watched_at DESC, media_items.id DESC) AS row_num";

std::string Page(SqlArgs& args, const domain::PaginationMeta& page) {
  return fmt::format(" LIMIT {} OFFSET {}", args.Arg(page.Limit), args.Arg(page.Offset));
}

// The columns that the list orders read, so that a page is chosen from
// narrow rows; the state column a continue list orders by comes extra.
constexpr std::string_view kOrderColumns[] = {
    "media_items.item_type", "media_items.title",        "media_items.production_year", "media_items.release_date",
    "media_items.air_date",  "media_items.vote_average", "media_items.created_at"};

// The id, then the order columns that `order` reads: the fewer the columns,
// the less the rows weigh while the list is sorted.
std::string OrderColumnsOf(std::string_view order) {
  std::string columns = "media_items.id";
  for (std::string_view column : kOrderColumns) {
    if (order.find(column) != std::string_view::npos) columns += fmt::format(", {}", column);
  }
  return columns;
}

// A page read as <`first` columns>, ItemColumns, StateColumns: its items
// in the rows' order and the state rows of those that have one.
util::Result<MediaListPage> ScanPage(const pqxx::result& rows, int first) {
  MediaListPage out;
  out.Items.reserve(rows.size());
  const int state = first + ItemTable().size();
  for (const auto& row : rows) {
    auto item = ScanMediaItem(row, first);
    if (!item) return util::Fail(item.error());
    out.Items.push_back(std::move(*item));
    if (row[state].is_null()) continue;
    auto read = ScanMediaUserState(row, state);
    if (!read) return util::Fail(read.error());
    out.States.emplace(read->MediaItemID, std::move(*read));
  }
  return out;
}

}  // namespace media_list_cc
}  // namespace

util::Result<std::vector<MediaItem>> Store::ListMedia(const std::string& user_id, const NormalizedMediaListQuery& query,
                                                      const domain::PaginationMeta& page) {
  auto rows = ListPage(user_id, query, page);
  if (!rows) return util::Fail(rows.error());
  return std::move(rows->Items);
}

util::Result<int64_t> Store::CountMedia(const std::string& user_id, const NormalizedMediaListQuery& q) {
  if (q.Filter == domain::kMediaListFilterContinue) return CountContinueMedia(user_id, q);
  ListStatement st = BuildMediaListBaseQuery(user_id, q);
  std::string sql = "SELECT COUNT(*)" + st.TakeFrom();
  return QueryCount(sql, st.args.params(), Plan::kForValues);
}

util::Result<MediaListPage> Store::ListMediaPage(const std::string& user_id, const NormalizedMediaListQuery& q,
                                                 const domain::PaginationMeta& asked, const PageStep& with_page) {
  if (q.Filter == domain::kMediaListFilterContinue) {
    auto page = ListContinueMediaPage(user_id, q, asked);
    if (!page) return util::Fail(page.error());
    if (with_page) {
      if (auto done = with_page(*page); !done) return util::Fail(done.error());
    }
    return page;
  }
  // On the pool the total is counted on a second connection while the page
  // is read and `with_page` runs; a transaction has one connection, so
  // there they take turns.
  std::future<util::Result<int64_t>> counting;
  if (pool_) counting = std::async(std::launch::async, [&] { return CountMedia(user_id, q); });
  auto page = ListPage(user_id, q, asked);
  util::Status done = util::Ok();
  if (page && with_page) done = with_page(*page);
  auto total = counting.valid() ? counting.get() : CountMedia(user_id, q);
  if (!page) return util::Fail(page.error());
  if (!done) return util::Fail(done.error());
  if (!total) return util::Fail(total.error());
  page->Total = *total;
  return page;
}

util::Result<MediaListPage> Store::ListPage(const std::string& user_id, const NormalizedMediaListQuery& q,
                                            const domain::PaginationMeta& asked) {
  if (q.Filter == domain::kMediaListFilterContinue) return ListContinueMedia(user_id, q, asked);
  ListStatement st = BuildMediaListBaseQuery(user_id, q);
  // Deferred join: the page is found on ids alone, whole rows are read for
  // it only, ordered again by the same keys (joins included).
  std::string order = ResolveMediaListOrder(st.default_order, q);
  std::string page =
      fmt::format("SELECT media_items.id{} ORDER BY {}{}", st.TakeFrom(), order, media_list_cc::Page(st.args, asked));
  std::string sql = fmt::format(
      "SELECT {}, {} FROM media_items{} JOIN ({}) AS page ON page.id = media_items.id WHERE media_items.user_id = {} "
      "ORDER BY {}",
      ItemColumns(), StateColumns(), st.page_joins, page, st.args.Arg(user_id), order);
  auto rows = Exec(sql, st.args.params(), Plan::kForValues);
  if (!rows) return util::Fail(rows.error());
  return media_list_cc::ScanPage(*rows, 0);
}

util::Result<MediaListPage> Store::ListContinueMediaPage(const std::string& user_id, const NormalizedMediaListQuery& q,
                                                         const domain::PaginationMeta& asked) {
  auto page = ListPage(user_id, q, asked);
  if (!page) return util::Fail(page.error());
  // A page past the end carries no total.
  if (page->Items.empty() && asked.Offset > 0) {
    auto total = CountContinueMedia(user_id, q);
    if (!total) return util::Fail(total.error());
    page->Total = *total;
  }
  return page;
}

util::Result<MediaListPage> Store::ListContinueMedia(const std::string& user_id, const NormalizedMediaListQuery& q,
                                                     const domain::PaginationMeta& asked) {
  ListStatement st = BuildMediaListBaseQuery(user_id, q);
  std::string order = ResolveMediaListOrder("media_items.continue_last_watched_at DESC, media_items.id DESC", q);
  std::string ranked = fmt::format("SELECT {}, media_user_states.last_watched_at AS continue_last_watched_at, {}{}",
                                   media_list_cc::OrderColumnsOf(order), media_list_cc::kShowKeyWindow, st.TakeFrom());
  // The window total counts every row of the list, before the page is cut;
  // the page's own rows are numbered after the cut, so that only a page's
  // worth of the list is kept in order (orders end with the id: no ties).
  std::string page = fmt::format(
      "SELECT media_items.id, ROW_NUMBER() OVER (ORDER BY {0}) AS page_pos, media_items.total FROM "
      "(SELECT media_items.*, COUNT(*) OVER () AS total FROM ({1}) AS media_items WHERE media_items.row_num = 1 "
      "ORDER BY {0}{2}) AS media_items",
      order, ranked, media_list_cc::Page(st.args, asked));
  std::string sql = fmt::format(
      "SELECT page.total, {}, {} FROM media_items JOIN ({}) AS page ON page.id = media_items.id{} "
      "WHERE media_items.user_id = {} ORDER BY page.page_pos",
      ItemColumns(), StateColumns(), page, st.page_joins, st.args.Arg(user_id));
  auto rows = Exec(sql, st.args.params(), Plan::kForValues);
  if (!rows) return util::Fail(rows.error());
  auto out = media_list_cc::ScanPage(*rows, 1);
  if (!out) return util::Fail(out.error());
  if (!rows->empty()) out->Total = (*rows)[0][0].as<int64_t>();
  return out;
}

util::Result<int64_t> Store::CountContinueMedia(const std::string& user_id, const NormalizedMediaListQuery& q) {
  ListStatement st = BuildMediaListBaseQuery(user_id, q);
  std::string sql = fmt::format(
      "SELECT COUNT(*) FROM (SELECT media_items.id, {}{}) AS ranked_media_items WHERE ranked_media_items.row_num = 1",
      media_list_cc::kShowKeyWindow, st.TakeFrom());
  return QueryCount(sql, st.args.params(), Plan::kForValues);
}

util::Result<std::vector<MediaItem>> Store::ListDeletedMedia(const std::string& user_id,
                                                             const NormalizedMediaListQuery& query) {
  return ListDeleted(user_id, query, 0, false);
}

util::Result<std::vector<MediaItem>> Store::ListDeletedMediaBatch(const std::string& user_id,
                                                                  const NormalizedMediaListQuery& query, int limit) {
  return ListDeleted(user_id, query, limit, true);
}

util::Result<std::vector<MediaItem>> Store::ListDeleted(const std::string& user_id, const NormalizedMediaListQuery& q,
                                                        int limit, bool with_held) {
  ListStatement st = BuildDeletedMediaListBaseQuery(user_id, q, with_held);
  std::string sql =
      "SELECT " + ItemColumns() + st.TakeFrom() + " ORDER BY " + ResolveMediaListOrder(st.default_order, q);
  if (limit > 0) sql += " LIMIT " + st.args.Arg(limit);
  return QueryItems(sql, st.args.params(), Plan::kForValues);
}

util::Result<int64_t> Store::CountDeletedMedia(const std::string& user_id, const NormalizedMediaListQuery& query) {
  ListStatement st = BuildDeletedMediaListBaseQuery(user_id, query);
  std::string sql = "SELECT COUNT(*)" + st.TakeFrom();
  return QueryCount(sql, st.args.params(), Plan::kForValues);
}

}  // namespace media::store
