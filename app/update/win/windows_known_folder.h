// A known folder's path by its id, through SHGetKnownFolderPath loaded by
// name; none when the folder or the function cannot be found.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace corvane {

std::optional<std::string> knownFolderPath(const GUID& folder);

}  // namespace corvane
