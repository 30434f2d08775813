#include "app/ws/win/windows_pipe_connection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/ws/pipe_failure.h"
#include "app/ws/win/kernel32_pipe_io.h"
#include "ui/foundation/fake_loop.h"
#include "windows/testing/test_pipe_server.h"

namespace corvane {
namespace {

constexpr intptr_t kHandle = 7;

// The kernel as the fake PipeIo instances of one connection share it. Reads
// block until a result is scripted or a cancel comes; a cancel with no read
// blocked is kept for the next read.
struct FakeKernel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PipeIo::Created> creates;
  std::deque<std::pair<std::string, int>> reads;
  std::deque<int> writeCodes;  // codes of the next writes (0: success)
  std::string written;
  bool cancelPending = false;  // kept for a read not yet blocked
  bool blockWrites = false;    // writes block until the first cancel
  int cancels = 0;
  std::vector<intptr_t> closed;
  int factoryCalls = 0;
  int failFactoryCall = -1;  // this call of the factory throws
  int disposals = 0;

  void scriptRead(std::string bytes, int code = 0) {
    std::lock_guard lock(mutex);
    reads.emplace_back(std::move(bytes), code);
    changed.notify_all();
  }
  template <class T>
  T locked(T FakeKernel::*member) {
    std::lock_guard lock(mutex);
    return this->*member;
  }
};

class FakePipeIo final : public PipeIo {
 public:
  explicit FakePipeIo(std::shared_ptr<FakeKernel> k) : k_(std::move(k)) {}
  Created create(const std::string&) override {
    std::lock_guard lock(k_->mutex);
    if (k_->creates.empty()) return Created{0, kHandle};
    Created c = k_->creates.front();
    k_->creates.pop_front();
    return c;
  }
  std::pair<std::string, int> read(intptr_t) override {
    std::unique_lock lock(k_->mutex);
    k_->changed.wait(lock, [&] { return !k_->reads.empty() || k_->cancelPending; });
    if (k_->reads.empty()) {
      k_->cancelPending = false;
      return {std::string(), 995};
    }
    auto r = k_->reads.front();
    k_->reads.pop_front();
    return r;
  }
  std::pair<size_t, int> write(intptr_t, const std::string& data, size_t offset) override {
    std::unique_lock lock(k_->mutex);
    if (k_->blockWrites) {
      k_->changed.wait(lock, [&] { return k_->cancels > 0; });
      return {0, 995};
    }
    int code = 0;
    if (!k_->writeCodes.empty()) {
      code = k_->writeCodes.front();
      k_->writeCodes.pop_front();
    }
    if (code != 0) return {0, code};
    size_t n = std::min<size_t>(data.size() - offset, 65536);
    k_->written.append(data, offset, n);
    return {n, 0};
  }
  bool waitFree(const std::string&, uint32_t) override { return false; }
  bool cancel(intptr_t) override {
    std::lock_guard lock(k_->mutex);
    ++k_->cancels;
    k_->cancelPending = true;
    k_->changed.notify_all();
    return true;
  }
  bool close(intptr_t h) override {
    std::lock_guard lock(k_->mutex);
    k_->closed.push_back(h);
    return true;
  }
  void dispose() override {
    std::lock_guard lock(k_->mutex);
    ++k_->disposals;
  }

 private:
  std::shared_ptr<FakeKernel> k_;
};

PipeIoFactory fakeFactory(const std::shared_ptr<FakeKernel>& k) {
  return [k]() -> std::unique_ptr<PipeIo> {
    std::lock_guard lock(k->mutex);
    if (k->factoryCalls++ == k->failFactoryCall) throw std::runtime_error("corvane_pipe_io.dll could not be loaded");
    return std::make_unique<FakePipeIo>(k);
  };
}

// What the input delivered, as the UI thread saw it.
struct Received {
  std::vector<std::string> chunks;
  bool ended = false;
  std::exception_ptr failure;
  bool allOnUiThread = true;
};

void listenTo(PipeConnection& c, Received& r) {
  DWORD ui = GetCurrentThreadId();
  c.listen(
      [&r, ui](std::string chunk) {
        r.allOnUiThread = r.allOnUiThread && GetCurrentThreadId() == ui;
        r.chunks.push_back(std::move(chunk));
      },
      [&r, ui](std::exception_ptr f) {
        r.allOnUiThread = r.allOnUiThread && GetCurrentThreadId() == ui;
        r.ended = true;
        r.failure = f;
      });
}

// The failure's dynamic type, message and code (-2 when it has none).
struct FailureShape {
  std::string type;
  std::string message;
  int code = -2;
  bool operator==(const FailureShape&) const = default;
};

FailureShape shapeOf(std::exception_ptr e) {
  if (!e) return {"none", "", -2};
  try {
    std::rethrow_exception(e);
  } catch (const PipeBroken& f) {
    return {"PipeBroken", f.what(), -2};
  } catch (const PipeIoFailed& f) {
    return {"PipeIoFailed", f.what(), f.code()};
  } catch (const PipeOpenFailed& f) {
    return {"PipeOpenFailed", f.what(), f.code()};
  } catch (const PipeAbsent& f) {
    return {"PipeAbsent", f.what(), -2};
  } catch (const PipeBusy& f) {
    return {"PipeBusy", f.what(), -2};
  } catch (const std::exception& f) {
    return {"other", f.what(), -2};
  }
}

const std::string kIoFailedText = "Reading or writing the Corvane daemon's private pipe failed.";

class PipeConnectionTest : public ::testing::Test {
 protected:
  std::shared_ptr<PipeConnection> openFake(Duration busyWait = std::chrono::seconds(2)) {
    auto f = WindowsPipeConnection::open("\\\\.\\pipe\\corvane-fake", fakeFactory(kernel), busyWait);
    EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
    return f.hasError() ? nullptr : f.value();
  }
  Future<std::shared_ptr<PipeConnection>> openFakeFuture(Duration busyWait) {
    auto f = WindowsPipeConnection::open("\\\\.\\pipe\\corvane-fake", fakeFactory(kernel), busyWait);
    EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
    return f;
  }
  void closeAndSettle(PipeConnection& c) {
    auto done = c.close();
    ASSERT_TRUE(loop.runUntil([&] { return done.isComplete(); }));
  }

  FakeLoop loop;
  std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
};

TEST_F(PipeConnectionTest, OpenFailuresAreMapped) {
  struct Case {
    const char* name;
    std::vector<PipeIo::Created> creates;
    int failFactoryCall;
    Duration busyWait;
    FailureShape expected;
    std::vector<intptr_t> closedHandles;
  };
  const std::vector<Case> cases = {
      {"no such pipe", {{2, -1}}, -1, std::chrono::seconds(2),
       {"PipeAbsent", "The Corvane daemon's private pipe is not open.", -2}, {}},
      {"busy for the whole wait", {{231, -1}}, -1, std::chrono::milliseconds(0),
       {"PipeBusy", "The Corvane daemon's private pipe stayed busy.", -2}, {}},
      {"access denied", {{5, -1}}, -1, std::chrono::seconds(2),
       {"PipeOpenFailed", "The Corvane daemon's private pipe could not be opened.", 5}, {}},
      {"success code with an invalid handle", {{0, -1}}, -1, std::chrono::seconds(2),
       {"PipeOpenFailed", "The Corvane daemon's private pipe could not be opened.", 0}, {}},
      {"library missing in the reader", {}, 0, std::chrono::seconds(2), {"PipeIoFailed", kIoFailedText, -1}, {}},
      {"library missing in the writer", {}, 1, std::chrono::seconds(2),
       {"PipeIoFailed", kIoFailedText, -1}, {kHandle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<FakeKernel>();
    kernel->creates.assign(c.creates.begin(), c.creates.end());
    kernel->failFactoryCall = c.failFactoryCall;
    auto f = openFakeFuture(c.busyWait);
    ASSERT_TRUE(f.hasError());
    EXPECT_EQ(shapeOf(f.error()), c.expected);
    EXPECT_EQ(kernel->locked(&FakeKernel::closed), c.closedHandles);
  }
}

TEST_F(PipeConnectionTest, ReadOutcomesReachTheInputOnTheUiThread) {
  struct Case {
    const char* name;
    int endCode;
    FailureShape failure;
  };
  const Case cases[] = {
      {"daemon closed the pipe", 109, {"none", "", -2}},
      {"pipe gone (232)", 232, {"none", "", -2}},
      {"read cancelled", 995, {"none", "", -2}},
      {"read failed", 6, {"PipeIoFailed", kIoFailedText, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<FakeKernel>();
    auto conn = openFake();
    ASSERT_TRUE(conn);
    Received r;
    listenTo(*conn, r);
    kernel->scriptRead("ab");
    kernel->scriptRead("");  // an empty chunk is not delivered
    kernel->scriptRead("cd");
    kernel->scriptRead("", c.endCode);
    ASSERT_TRUE(loop.runUntil([&] { return r.ended; }));
    EXPECT_EQ(r.chunks, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(shapeOf(r.failure), c.failure);
    EXPECT_TRUE(r.allOnUiThread);
    // The connection shuts itself down and closes the handle once.
    ASSERT_TRUE(loop.runUntil([&] { return !kernel->locked(&FakeKernel::closed).empty(); }));
    closeAndSettle(*conn);
    EXPECT_EQ(kernel->locked(&FakeKernel::closed), std::vector<intptr_t>{kHandle});
  }
}

TEST_F(PipeConnectionTest, WriteFailuresEndTheInputWithOneError) {
  struct Case {
    const char* name;
    int code;
    FailureShape failure;
  };
  const Case cases[] = {
      {"broken pipe 109", 109, {"PipeBroken", "The Corvane daemon closed its private pipe.", -2}},
      {"no process on the other end 232", 232, {"PipeBroken", "The Corvane daemon closed its private pipe.", -2}},
      {"other failure", 5, {"PipeIoFailed", kIoFailedText, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel = std::make_shared<FakeKernel>();
    kernel->writeCodes = {c.code};
    auto conn = openFake();
    ASSERT_TRUE(conn);
    Received r;
    listenTo(*conn, r);
    conn->add("lost");
    conn->add("dropped after the failure");
    ASSERT_TRUE(loop.runUntil([&] { return r.ended; }));
    EXPECT_EQ(shapeOf(r.failure), c.failure);
    EXPECT_EQ(kernel->locked(&FakeKernel::written), "");
    closeAndSettle(*conn);
    EXPECT_EQ(kernel->locked(&FakeKernel::closed), std::vector<intptr_t>{kHandle});
  }
}

TEST_F(PipeConnectionTest, BytesAddedBeforeCloseAreWrittenAndLaterOnesIgnored) {
  auto conn = openFake();
  ASSERT_TRUE(conn);
  Received r;
  listenTo(*conn, r);
  const std::string big(150000, 'x');
  conn->add("first ");
  conn->add("");
  conn->add(big);
  auto closed = conn->close();
  conn->add("after close");
  auto again = conn->close();
  EXPECT_EQ(closed.state(), again.state());
  ASSERT_TRUE(loop.runUntil([&] { return closed.isComplete(); }));
  EXPECT_EQ(kernel->locked(&FakeKernel::written), "first " + big);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(shapeOf(r.failure), (FailureShape{"none", "", -2}));
  EXPECT_EQ(kernel->locked(&FakeKernel::closed), std::vector<intptr_t>{kHandle});
  EXPECT_GE(kernel->locked(&FakeKernel::cancels), 1);
  // Reader, writer and the UI side each disposed of their own PipeIo.
  EXPECT_EQ(kernel->locked(&FakeKernel::disposals), kernel->locked(&FakeKernel::factoryCalls));
  EXPECT_EQ(kernel->locked(&FakeKernel::factoryCalls), 3);
}

TEST_F(PipeConnectionTest, WriterStuckPastTheDrainWaitIsCancelled) {
  kernel->blockWrites = true;
  auto conn = openFake();
  ASSERT_TRUE(conn);
  Received r;
  listenTo(*conn, r);
  conn->add("stuck");
  auto closed = conn->close();
  loop.runUntilIdle();
  EXPECT_FALSE(closed.isComplete());
  EXPECT_EQ(kernel->locked(&FakeKernel::cancels), 0);
  loop.advance(std::chrono::seconds(2));
  ASSERT_TRUE(loop.runUntil([&] { return closed.isComplete(); }));
  EXPECT_GE(kernel->locked(&FakeKernel::cancels), 1);
  EXPECT_EQ(kernel->locked(&FakeKernel::closed), std::vector<intptr_t>{kHandle});
  // The write failure came after close: the input just ends.
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.failure, nullptr);
}

TEST_F(PipeConnectionTest, ReadFailureAfterCloseIsNotDelivered) {
  auto conn = openFake();
  ASSERT_TRUE(conn);
  Received r;
  listenTo(*conn, r);
  auto closed = conn->close();
  kernel->scriptRead("", 6);
  ASSERT_TRUE(loop.runUntil([&] { return closed.isComplete(); }));
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.failure, nullptr);
}

// Step functions of the workers, on a fake millisecond clock.
class ScriptedIo final : public PipeIo {
 public:
  std::deque<Created> creates;
  std::deque<std::pair<std::string, int>> reads;
  std::deque<std::pair<size_t, int>> writes;
  std::vector<uint32_t> waits;
  int64_t* now = nullptr;
  int64_t waitCost = 0;  // what each waitFree costs on the fake clock
  std::vector<size_t> offsets;

  Created create(const std::string&) override {
    Created c = creates.front();
    if (creates.size() > 1) creates.pop_front();
    return c;
  }
  std::pair<std::string, int> read(intptr_t) override {
    auto r = reads.front();
    reads.pop_front();
    return r;
  }
  std::pair<size_t, int> write(intptr_t, const std::string&, size_t offset) override {
    offsets.push_back(offset);
    auto w = writes.front();
    writes.pop_front();
    return w;
  }
  bool waitFree(const std::string&, uint32_t ms) override {
    waits.push_back(ms);
    *now += waitCost;
    return false;
  }
  bool cancel(intptr_t) override { return true; }
  bool close(intptr_t) override { return true; }
  void dispose() override {}
};

TEST(PipeWorkerSteps, OpenWaitsForABusyPipeWithinTheBusyWait) {
  struct Case {
    const char* name;
    std::deque<PipeIo::Created> creates;
    int64_t waitCost;
    std::vector<uint32_t> waits;
    bool opens;
  };
  const Case cases[] = {
      {"frees up within the wait", {{231, -1}, {231, -1}, {0, 42}}, 300, {2000, 1700}, true},
      {"stays busy", {{231, -1}}, 700, {2000, 1300, 600}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t now = 5000;
    ScriptedIo io;
    io.creates = c.creates;
    io.now = &now;
    io.waitCost = c.waitCost;
    if (c.opens) {
      EXPECT_EQ(openPipeHandle(io, "p", 2000, [&] { return now; }), 42);
    } else {
      EXPECT_THROW(openPipeHandle(io, "p", 2000, [&] { return now; }), PipeBusy);
    }
    EXPECT_EQ(io.waits, c.waits);
  }
}

TEST(PipeWorkerSteps, ReadLoopEnds) {
  struct Case {
    int code;
    std::optional<PipeEnd> end;  // none: PipeIoFailed with the code
  };
  const Case cases[] = {
      {109, PipeEnd::closedByPeer}, {232, PipeEnd::closedByPeer}, {233, PipeEnd::closedByPeer},
      {995, PipeEnd::cancelled},    {6, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptedIo io;
    io.reads = {{"a", 0}, {"", 0}, {"b", 0}, {"", c.code}};
    std::string got;
    auto run = [&] { return pumpPipe(io, 1, [&](std::string s) { got += s + "|"; }); };
    if (c.end) {
      EXPECT_EQ(run(), *c.end);
    } else {
      try {
        run();
        ADD_FAILURE() << "no failure";
      } catch (const PipeIoFailed& f) {
        EXPECT_EQ(f.code(), c.code);
      }
    }
    EXPECT_EQ(got, "a|b|");
  }
}

TEST(PipeWorkerSteps, WriteLoopAdvancesByEachCountAndMapsFailures) {
  struct Case {
    const char* name;
    std::deque<std::pair<size_t, int>> writes;
    FailureShape failure;
    std::vector<size_t> offsets;
  };
  const Case cases[] = {
      {"whole buffer in chunks", {{65536, 0}, {65536, 0}, {18928, 0}}, {"none", "", -2}, {0, 65536, 131072}},
      {"peer gone", {{65536, 0}, {0, 232}}, {"PipeBroken", "The Corvane daemon closed its private pipe.", -2},
       {0, 65536}},
      {"zero count without a code", {{0, 0}}, {"PipeIoFailed", kIoFailedText, 0}, {0}},
      {"other failure", {{0, 5}}, {"PipeIoFailed", kIoFailedText, 5}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedIo io;
    io.writes = c.writes;
    std::exception_ptr failure;
    try {
      writeAllToPipe(io, 1, std::string(150000, 'z'));
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_EQ(shapeOf(failure), c.failure);
    EXPECT_EQ(io.offsets, c.offsets);
  }
}

// The same connection over the kernel layer and the real library.
class KernelPipeConnectionTest : public ::testing::Test {
 protected:
  std::string narrowPath(const testing::TestPipeServer& s) { return std::string(s.path().begin(), s.path().end()); }
  FakeLoop loop;
};

TEST_F(KernelPipeConnectionTest, AbsentPipe) {
  std::wstring path = testing::uniquePipePath();
  auto f = WindowsPipeConnection::open(std::string(path.begin(), path.end()));
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  ASSERT_TRUE(f.hasError());
  EXPECT_EQ(shapeOf(f.error()), (FailureShape{"PipeAbsent", "The Corvane daemon's private pipe is not open.", -2}));
}

TEST_F(KernelPipeConnectionTest, PipeThatStaysBusy) {
  testing::TestPipeServer server;
  HANDLE first = CreateFileW(server.path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  server.accept();
  auto f = WindowsPipeConnection::open(narrowPath(server), WindowsPipeConnection::kernel32PipeIoFactory(),
                                       std::chrono::milliseconds(50));
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  ASSERT_TRUE(f.hasError());
  EXPECT_EQ(shapeOf(f.error()).type, "PipeBusy");
  CloseHandle(first);
}

TEST_F(KernelPipeConnectionTest, BytesBothWaysThenTheDaemonCloses) {
  testing::TestPipeServer server(65536);
  const std::string request(150000, 'q');
  std::vector<uint8_t> got;
  auto f = WindowsPipeConnection::open(narrowPath(server));
  std::thread daemon([&] {
    server.accept();
    got = server.readExactly(request.size());
    server.write({'o', 'k'});
    FlushFileBuffers(server.handle());
    server.close();
  });
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  ASSERT_FALSE(f.hasError());
  auto conn = f.value();
  Received r;
  listenTo(*conn, r);
  conn->add(request);
  ASSERT_TRUE(loop.runUntil([&] { return r.ended; }));
  daemon.join();
  EXPECT_EQ(std::string(got.begin(), got.end()), request);
  EXPECT_EQ(r.chunks, std::vector<std::string>{"ok"});
  EXPECT_EQ(r.failure, nullptr);
  EXPECT_TRUE(r.allOnUiThread);
  auto closed = conn->close();
  ASSERT_TRUE(loop.runUntil([&] { return closed.isComplete(); }));
}

TEST_F(KernelPipeConnectionTest, CloseCancelsTheBlockedReadAndReleasesThePipe) {
  testing::TestPipeServer server;
  auto f = WindowsPipeConnection::open(narrowPath(server));
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  ASSERT_FALSE(f.hasError());
  server.accept();
  auto conn = f.value();
  Received r;
  listenTo(*conn, r);
  conn->add("bye");
  auto closed = conn->close();
  ASSERT_TRUE(loop.runUntil([&] { return closed.isComplete(); }));
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.failure, nullptr);
  // Written before the stop, and the handle is closed afterwards.
  EXPECT_EQ(server.readExactly(3), (std::vector<uint8_t>{'b', 'y', 'e'}));
  std::vector<uint8_t> buf(16);
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(server.handle(), buf.data(), 16, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
}  // namespace corvane
