#include "app/ws/unix_pipe_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/platform/file_system.h"
#include "app/ws/pipe_failure.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

int unixSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

sockaddr_un unixAddress(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

// A pipe socket whose backlog holds one waiting connection, already taken.
struct FullPipe {
  TempDir dir;
  std::string socketPath = unixSocketPathForPipe(dir.path(), "\\\\.\\pipe\\corvane-busy");
  int listener = unixSocket();
  int waiting = unixSocket();

  FullPipe() {
    sockaddr_un a = unixAddress(socketPath);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener, 0), 0);
    EXPECT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~FullPipe() {
    ::close(waiting);
    ::close(listener);
  }
  // Takes the waiting connection, which frees the backlog.
  void acceptOne() {
    int fd = ::accept(listener, nullptr, nullptr);
    EXPECT_GE(fd, 0);
    ::close(fd);
  }
};

TEST(UnixSocketPipeOpener, AFullBacklogIsWaitedForUntilTheBusyWaitEnds) {
  FakeLoop loop;
  FullPipe pipe;
  auto open = unixSocketPipeOpener(pipe.dir.path());

  auto freed = open("\\\\.\\pipe\\corvane-busy", 2s);
  loop.runUntilIdle();
  EXPECT_FALSE(freed.isComplete());
  loop.advance(500ms);
  EXPECT_FALSE(freed.isComplete());
  pipe.acceptOne();
  loop.advance(100ms);
  ASSERT_TRUE(freed.isComplete());
  auto conn = freed.value();
  ASSERT_NE(conn, nullptr);
  conn->close().ignore();
  loop.runUntilIdle();

  // The freed connection fills the backlog again, and nobody takes it.
  auto busy = open("\\\\.\\pipe\\corvane-busy", 1s);
  loop.advance(999ms);
  EXPECT_FALSE(busy.isComplete());
  loop.advance(1ms);
  ASSERT_TRUE(busy.isComplete());
  EXPECT_THROW(busy.value(), PipeBusy);
}

TEST(UnixSocketPipeOpener, AMissingSocketIsAnAbsentPipe) {
  FakeLoop loop;
  TempDir dir;
  auto opening = unixSocketPipeOpener(dir.path())("\\\\.\\pipe\\corvane-none", 2s);
  loop.runUntilIdle();
  ASSERT_TRUE(opening.isComplete());
  EXPECT_THROW(opening.value(), PipeAbsent);
}

}  // namespace
}  // namespace corvane
