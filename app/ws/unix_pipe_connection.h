// The private-pipe stand-in of this platform: a Unix-domain socket per pipe
// path, so the trusted-pipe handshake runs over a real local channel.
// `\\.\pipe\corvane-<id>` maps to `<socketDir>/corvane-<id>.sock`. The
// UI loop reads and writes it itself (loop_socket_connection.h).
//
//   TrustedPipe pipe(readRecord, unixSocketPipeOpener(dir));
#pragma once

#include <string>

#include "app/ws/pipe_io.h"

namespace corvane {

std::string unixSocketPathForPipe(const std::string& socketDir, const std::string& pipePath);
PipeOpener unixSocketPipeOpener(std::string socketDir);

}  // namespace corvane
