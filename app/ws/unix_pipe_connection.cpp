#include "app/ws/unix_pipe_connection.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "app/platform/file_system.h"
#include "app/ws/loop_socket_connection.h"
#include "app/ws/pipe_failure.h"
#include "ui/foundation/async.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace {

// How often a socket whose backlog is full is tried again.
constexpr Duration kBusyRetry = 50ms;

}  // namespace

std::string unixSocketPathForPipe(const std::string& socketDir, const std::string& pipePath) {
  auto slash = pipePath.find_last_of("\\/");
  return joinPath(socketDir, pipePath.substr(slash == std::string::npos ? 0 : slash + 1) + ".sock");
}

PipeOpener unixSocketPipeOpener(std::string socketDir) {
  return [socketDir](const std::string& path, Duration busyWait) -> Future<std::shared_ptr<PipeConnection>> {
    auto address = unixSocketAddress(unixSocketPathForPipe(socketDir, path));
    if (!address) throw PipeOpenFailed(ENAMETOOLONG);
    // A full backlog (EAGAIN) is a busy pipe: waited for up to `busyWait`.
    const MonoTime giveUp = Loop::current().clock().now() + busyWait;
    for (;;) {
      int code = 0;
      try {
        auto opening = openLoopSocket(*address);
        co_return co_await opening;
      } catch (const std::system_error& e) {
        code = e.code().value();
      }
      if (code == ENOENT || code == ECONNREFUSED) throw PipeAbsent();
      if (code != EAGAIN) throw PipeOpenFailed(code);
      const Duration left = giveUp - Loop::current().clock().now();
      if (left <= Duration::zero()) throw PipeBusy();
      auto waiting = delay(std::min<Duration>(kBusyRetry, left));
      co_await waiting;
    }
  };
}

}  // namespace corvane
