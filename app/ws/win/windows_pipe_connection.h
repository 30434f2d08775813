// One open handle to the daemon's private named pipe, driven by a reader
// and a writer worker thread that exchange messages with the UI loop. The
// UI thread never blocks on the pipe.
//
//   auto conn = co_await WindowsPipeConnection::open(path);   // PipeFailure
//   conn->listen(onChunk, onEnd);
//   conn->add(bytes);
//   co_await conn->close();     // writes what was queued (2 s at most)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ws/pipe_io.h"
#include "ui/foundation/future.h"

namespace corvane {

enum class PipeEnd { closedByPeer, cancelled };

class WindowsPipeConnection final : public PipeConnection {
 public:
  // Opens `path` on a reader worker, retrying a busy pipe for `busyWait`,
  // and starts the writer. Fails with PipeAbsent, PipeBusy, PipeOpenFailed
  // or PipeIoFailed after closing the half-built connection.
  static Future<std::shared_ptr<PipeConnection>> open(std::string path, PipeIoFactory io = kernel32PipeIoFactory(),
                                                      Duration busyWait = std::chrono::seconds(2));
  static PipeIoFactory kernel32PipeIoFactory();

  ~WindowsPipeConnection() override;
  void listen(std::function<void(std::string chunk)> onData,
              std::function<void(std::exception_ptr failure)> onEnd) override;
  void add(std::string bytes) override;
  Future<void> close() override;

  struct Core;
  explicit WindowsPipeConnection(std::shared_ptr<Core> core) : core_(std::move(core)) {}

 private:
  std::shared_ptr<Core> core_;
};

// The blocking steps the workers run, on any thread.
//
// Opens the pipe; on busy (231) waits for it to be free until `busyWaitMs`
// have passed since the start by `nowMs`. Throws PipeAbsent, PipeBusy or
// PipeOpenFailed.
intptr_t openPipeHandle(PipeIo& io, const std::string& path, int64_t busyWaitMs,
                        const std::function<int64_t()>& nowMs);
// Reads until the peer closes or a read is cancelled; throws PipeIoFailed.
PipeEnd pumpPipe(PipeIo& io, intptr_t handle, const std::function<void(std::string)>& onData);
// Writes all of `bytes`; throws PipeBroken or PipeIoFailed.
void writeAllToPipe(PipeIo& io, intptr_t handle, const std::string& bytes);

}  // namespace corvane
