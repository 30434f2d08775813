// The Windows kernel layer of the daemon's private pipe: overlapped opens,
// reads and writes through corvane_pipe_io.dll, each waited for on its own
// event so another thread can cancel it with cancel().
//
//   auto io = kernel32PipeIo();           // one per worker thread
//   auto [bytes, code] = io->read(handle);  // blocks; 995 when cancelled
//
// The library comes from CORVANE_DESKTOP_PIPE_IO_DLL (an absolute path) or
// from beside the program; it is loaded on first use and never unloaded.
#pragma once

#include <memory>
#include <string>

#include "app/ws/pipe_io.h"

namespace corvane {

// The default factory: a new kernel-backed PipeIo.
std::unique_ptr<PipeIo> kernel32PipeIo();

// Where the library is loaded from: the variable's value when set (which
// must be absolute, else std::invalid_argument with the message
// "CORVANE_DESKTOP_PIPE_IO_DLL must be an absolute path"), otherwise
// corvane_pipe_io.dll in the program's folder.
std::wstring pipeIoLibraryPath();

// NTSTATUS of a finished operation to the error code callers see: end of
// file and the pipe-gone statuses are 109, cancelled is 995, the rest as is.
int mapPipeStatus(uint32_t status);

}  // namespace corvane
