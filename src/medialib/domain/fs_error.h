#pragma once

#include <string_view>

#include "util/error.h"

namespace medialib::domain {

// Identities of file-system failures that the library side tells apart: a
// missing entry (also a path through a non-folder) and a refused access.
inline constexpr util::ErrorId kErrNotExist{"file does not exist"};
inline constexpr util::ErrorId kErrPermission{"permission denied"};

// "<op> <path>: <system message>", carrying kErrNotExist or kErrPermission
// when `errnum` is one of theirs.
util::Error FileSystemError(std::string_view op, std::string_view path, int errnum);

// Whether `errnum` says that the share or disk holding an entry did not
// answer (a network share that dropped, a FUSE daemon gone, a failing
// disk), which is no fault of the entry itself.
bool IsShareTransportError(int errnum);

}  // namespace medialib::domain
