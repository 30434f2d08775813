// The stand-in engine linked in place of the UI toolkit's engine, which is
// not part of this build. Its view is a plain child window; it reports one
// frame when asked to redraw and records everything it is given, in memory
// and, when CORVANE_STANDIN_ENGINE_RECORD names a file, in that file (one
// "key=value" line each, written at the first frame).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "runner/engine.h"

namespace corvane::runner {

struct StandInRecord {
  EngineProject project;
  int width = 0;
  int height = 0;
  std::vector<std::string> plugins;
  std::vector<UINT> offeredMessages;
  int framesReported = 0;
  bool controllerAlive = false;
  HWND view = nullptr;
};

// What the most recently created stand-in controller was given.
StandInRecord& LastStandInRecord();

}  // namespace corvane::runner
