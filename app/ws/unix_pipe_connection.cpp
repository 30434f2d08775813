#include "app/ws/unix_pipe_connection.h"

#include <cerrno>
#include <system_error>

#include "app/platform/file_system.h"
#include "app/ws/loop_socket_connection.h"
#include "app/ws/pipe_failure.h"

namespace corvane {

std::string unixSocketPathForPipe(const std::string& socketDir, const std::string& pipePath) {
  auto slash = pipePath.find_last_of("\\/");
  return joinPath(socketDir, pipePath.substr(slash == std::string::npos ? 0 : slash + 1) + ".sock");
}

PipeOpener unixSocketPipeOpener(std::string socketDir) {
  return [socketDir](const std::string& path, Duration) -> Future<std::shared_ptr<PipeConnection>> {
    auto address = unixSocketAddress(unixSocketPathForPipe(socketDir, path));
    if (!address) throw PipeOpenFailed(ENAMETOOLONG);
    try {
      auto opening = openLoopSocket(std::move(*address));
      co_return co_await opening;
    } catch (const std::system_error& e) {
      const int code = e.code().value();
      if (code == ENOENT || code == ECONNREFUSED) throw PipeAbsent();
      throw PipeOpenFailed(code);
    }
  };
}

}  // namespace corvane
