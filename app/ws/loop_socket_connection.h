// A connection over a non-blocking stream socket that the UI loop watches
// itself (Loop::watchSocket): bytes leave from the UI thread at once and are
// read when the loop finds the socket readable, so a request and its reply
// wake no other thread of ours. Loopback TCP to the daemon's port, and the
// Unix-domain stand-in of its private pipe.
//
//   auto conn = co_await openLoopSocket(loopbackTcpAddress("127.0.0.1", port));
//   conn->listen(onData, onEnd);
//   conn->add(bytes);
//
// Fails with std::system_error carrying the connect's errno. UI loop only.
// A Unix-domain connect to a full backlog fails with EAGAIN.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ws/pipe_io.h"

namespace corvane {

// A socket address (its bytes) and its family.
struct LoopSocketAddress {
  int family = 0;
  std::string bytes;
};

// Numeric IPv4 or IPv6 hosts only; none for anything else.
std::optional<LoopSocketAddress> loopbackTcpAddress(const std::string& numericHost, int port);
// None when `path` is too long for a Unix-domain address.
std::optional<LoopSocketAddress> unixSocketAddress(const std::string& path);

Future<std::shared_ptr<PipeConnection>> openLoopSocket(LoopSocketAddress address);

// A connect under way: closing `connection` before `connected` completes
// closes the socket at once and fails `connected` with ECANCELED.
struct LoopSocketOpening {
  std::shared_ptr<PipeConnection> connection;
  Future<void> connected;
};
// Throws std::system_error when no socket can be made.
LoopSocketOpening startLoopSocket(const LoopSocketAddress& address);

}  // namespace corvane
