/*
 * Joins the walked files to the stored rows by path and sorts the differences into three lists;
 * walked files without a row are passed over.
 */
#include "medialib/scan/changed_files.h"

namespace medialib::scan {

ChangedFiles FindChangedFiles(const ScanResult& walk, const RowsByPath& rows) {
  ChangedFiles out;
  for (const KeptFile& kept : walk.Files) {
    auto found = rows.find(kept.Path);
    if (found == rows.end()) continue;
    const WalkedFile& file = kept.Facts;
    const util::SysTime walked_time = media::domain::RecordedFileTime(file.ModTime);
    for (const media::domain::MediaItem* row : found->second) {
      if (row->FileSize != file.Size || (row->FileModTime && *row->FileModTime != walked_time)) {
        // A changed row gets neither its time nor its inode recorded here, as its facts are read
        // again anyway.
        out.Changed.push_back(*row);
        continue;
      }
      if (!row->FileModTime && out.Unrecorded.size() < kMaxTimesRecordedPerPass) {
        out.Unrecorded.emplace_back(row->ID, walked_time);
      }
      // A row can enter both lists: one without a time and with another inode is in Unrecorded and
      // Relocated.
      if ((row->FileDevice != file.Device || row->FileInode != file.Inode) &&
          out.Relocated.size() < kMaxTimesRecordedPerPass) {
        media::domain::MediaItem& seen = out.Relocated.emplace_back(*row);
        seen.FileDevice = file.Device;
        seen.FileInode = file.Inode;
      }
    }
  }
  return out;
}

}  // namespace medialib::scan
