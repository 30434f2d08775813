// The seam between the trusted pipe and the operating system's pipe.
//
// Two layers:
// - PipeConnection / PipeOpener: one open connection to the daemon's private
//   pipe as the UI thread sees it (an input byte stream, queued writes,
//   close). TrustedPipe opens one per request or WebSocket through a
//   PipeOpener. Windows implements it with two blocking workers over PipeIo;
//   Linux has a Unix-domain-socket stand-in (unix_pipe_connection.h).
// - PipeIo: the blocking kernel operations those workers run. Each worker
//   builds its own instance from a PipeIoFactory; only the handle (an
//   integer) crosses threads.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/foundation/future.h"

namespace corvane {

// One open pipe connection. UI thread only.
class PipeConnection {
 public:
  virtual ~PipeConnection() = default;
  // Starts delivering input; may be called once. `onData` gets every chunk
  // in order. `onEnd` runs once when the input ends: with null when the
  // daemon closed the pipe or the connection was closed, otherwise with the
  // PipeFailure that ended it (not delivered after close()).
  virtual void listen(std::function<void(std::string chunk)> onData,
                      std::function<void(std::exception_ptr failure)> onEnd) = 0;
  // Queues bytes for writing, in order. Ignored when empty or after close().
  virtual void add(std::string bytes) = 0;
  // Writes what is queued (bounded wait), then ends both directions. Every
  // call answers the same result; it never fails.
  virtual Future<void> close() = 0;
};

// Opens the pipe at `path`, waiting up to `busyWait` while it is busy.
// Fails with PipeAbsent, PipeBusy, PipeOpenFailed or PipeIoFailed.
using PipeOpener =
    std::function<Future<std::shared_ptr<PipeConnection>>(const std::string& path, Duration busyWait)>;

// Blocking pipe operations of one worker thread. Error code 0 is success.
class PipeIo {
 public:
  virtual ~PipeIo() = default;
  struct Created {
    int code = 0;
    intptr_t handle = -1;
  };
  // Opens the pipe; code 2 means no such pipe, 231 busy.
  virtual Created create(const std::string& path) = 0;
  // Reads up to 65536 bytes: (bytes, 0), or ("", code). 109 closed by the
  // peer, 995 cancelled.
  virtual std::pair<std::string, int> read(intptr_t handle) = 0;
  // Writes up to 65536 bytes of `data` from `offset`: (count, 0) or (0, code).
  virtual std::pair<size_t, int> write(intptr_t handle, const std::string& data, size_t offset) = 0;
  // True when the busy pipe became free within `milliseconds`.
  virtual bool waitFree(const std::string& path, uint32_t milliseconds) = 0;
  // Ends a read or write another thread is blocked in (it answers 995).
  virtual bool cancel(intptr_t handle) = 0;
  virtual bool close(intptr_t handle) = 0;
  virtual void dispose() = 0;
};

using PipeIoFactory = std::function<std::unique_ptr<PipeIo>()>;

}  // namespace corvane
