#pragma once

#include "util/error.h"

namespace medialib::scan {

// Errors that end a whole pass while one file's items are built.
inline constexpr util::ErrorId kErrVideoMetadataTimeout{"video metadata timeout"};
inline constexpr util::ErrorId kErrVideoMetadataFetchFailed{"video metadata fetch failed"};
// A pass that held back the folders of shares no longer mounted ends with
// it, once the rest of the library was scanned.
inline constexpr util::ErrorId kErrShareNotMounted{"share not mounted"};
// The same for shares at whose mount points another disk is mounted: the
// first disk's items are kept, held ones too, until it is back.
inline constexpr util::ErrorId kErrShareReplaced{"another disk mounted"};
// A pass some of whose shares or disks did not answer ends with it, once the
// rest of the library was scanned; their items are kept and their files
// are tried again by the next pass.
inline constexpr util::ErrorId kErrShareSilent{"share does not answer"};
// A pass that held every row below the library's folder or below a mount
// point ends with it, naming the folders.
inline constexpr util::ErrorId kErrFolderEmptied{"folder lists no files"};

}  // namespace medialib::scan
