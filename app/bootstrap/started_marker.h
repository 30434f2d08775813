// The `.started` marker beside the program: written once, after the first
// frame was shown, with the time of the first successful start (ISO-8601
// UTC with fractional seconds and "Z", then a line feed).
//
//   markStartedAfterFirstFrame(binding.firstFrameRasterized()).ignore();
#pragma once

#include <string>

#include "ui/foundation/future.h"

namespace corvane {

// `.started` in the folder of the running program.
std::string startedMarkerFile();

// Leaves an existing marker untouched. A file-system failure goes to
// standard error as "startedMarker: could not write <path>: <error>".
Future<void> markStartedAfterFirstFrame(Future<void> firstFrame, std::string markerPath = startedMarkerFile());

// The marker's content for `t`: "2026-12-17T07:19:45.123Z\n".
std::string startedMarkerText(WallTime t);

}  // namespace corvane
