#include "pipe_io/corvane_pipe_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "windows/testing/test_pipe_server.h"

namespace corvane {
namespace {

using testing::patternBytes;
using testing::TestPipeServer;

constexpr uint32_t kChunk = 65536;

// One overlapped operation as the application drives it: its own event and
// record, the count taken from InternalHigh once finished.
struct Op {
  Op() {
    uint32_t err = 1;
    ev = corvane_pipe_create_event_v1(&err);
    EXPECT_NE(ev, nullptr);
    EXPECT_EQ(err, 0u);
  }
  ~Op() { CloseHandle(ev); }
  OVERLAPPED* arm() {
    std::memset(&ov, 0, sizeof ov);
    ov.hEvent = ev;
    return &ov;
  }
  // Waits when `pending`; answers the final NTSTATUS.
  uint32_t finish(bool pending) {
    if (pending) {
      EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
    }
    return static_cast<uint32_t>(ov.Internal);
  }
  size_t count() const { return ov.InternalHigh; }

  HANDLE ev = nullptr;
  OVERLAPPED ov{};
};

HANDLE openPipe(const std::wstring& path, uint32_t& err) {
  err = 12345;
  return corvane_pipe_open_v1(path.c_str(), &err);
}

struct Client {
  explicit Client(const std::wstring& path) { h = openPipe(path, err); }
  ~Client() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE h;
  uint32_t err;
};

// Starts a read; answers (started-ok, err).
std::pair<int32_t, uint32_t> startRead(HANDLE h, Op& op, std::vector<uint8_t>& buf) {
  uint32_t err = 12345;
  int32_t ok = corvane_pipe_read_v1(h, buf.data(), static_cast<uint32_t>(buf.size()), op.arm(), &err);
  return {ok, err};
}

TEST(PipeIoExports, ExportsExactlyTheFourFunctionsAndImportsOnlyTheSystemAndRuntime) {
  HMODULE module = GetModuleHandleW(L"corvane_pipe_io.dll");
  ASSERT_NE(module, nullptr);
  auto* base = reinterpret_cast<const uint8_t*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);

  const auto& exportDir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exportDir.VirtualAddress);
  auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) exported.insert(reinterpret_cast<const char*>(base + names[i]));
  EXPECT_EQ(exports->NumberOfFunctions, 4u);
  EXPECT_EQ(exported, (std::set<std::string>{"corvane_pipe_create_event_v1", "corvane_pipe_open_v1",
                                             "corvane_pipe_read_v1", "corvane_pipe_write_v1"}));

  const auto& importDir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::set<std::string> imported;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importDir.VirtualAddress); d->Name; ++d) {
    std::string name = reinterpret_cast<const char*>(base + d->Name);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    imported.insert(name);
  }
  EXPECT_EQ(imported, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

TEST(PipeIoExports, EventIsManualResetAndStartsUnsignalled) {
  Op op;
  EXPECT_EQ(WaitForSingleObject(op.ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(op.ev);
  EXPECT_EQ(WaitForSingleObject(op.ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(op.ev, 0), WAIT_OBJECT_0);
}

TEST(PipeIoExports, OpenReportsTheSystemErrorOfAnAbsentPipe) {
  uint32_t err = 0;
  HANDLE h = openPipe(testing::uniquePipePath(), err);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(err, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(PipeIoExports, BusyPipeThenFree) {
  TestPipeServer server;
  ASSERT_TRUE(server.valid());
  {
    Client first(server.path());
    ASSERT_NE(first.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(first.err, 0u);
    ASSERT_TRUE(server.accept());

    Client second(server.path());
    EXPECT_EQ(second.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(second.err, static_cast<uint32_t>(ERROR_PIPE_BUSY));
  }
  ASSERT_TRUE(server.relisten());
  Client third(server.path());
  EXPECT_NE(third.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(third.err, 0u);
}

// A connected client with a read pending on an empty pipe.
class PendingRead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(client.h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(server.accept());
    auto [ok, err] = startRead(client.h, op, buf);
    ASSERT_FALSE(ok);
    ASSERT_EQ(err, static_cast<uint32_t>(ERROR_IO_PENDING));
  }

  TestPipeServer server;
  Client client{server.path()};
  Op op;
  std::vector<uint8_t> buf = std::vector<uint8_t>(kChunk);
};

TEST_F(PendingRead, SeesThePeerClosing) {
  server.close();
  // Pipe disconnected or end of file, depending on timing.
  uint32_t status = op.finish(true);
  EXPECT_TRUE(status == 0xC00000B0u || status == 0xC0000011u || status == 0xC000014Bu) << std::hex << status;

  // The next read fails at once with broken pipe.
  auto [ok, err] = startRead(client.h, op, buf);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, static_cast<uint32_t>(ERROR_BROKEN_PIPE));
}

TEST_F(PendingRead, EndsWhenCancelledFromAnotherThread) {
  std::thread([h = client.h] { CancelIoEx(h, nullptr); }).join();
  EXPECT_EQ(op.finish(true), 0xC0000120u);
}

TEST(PipeIoExports, WritesOneHundredFiftyThousandBytesInChunks) {
  TestPipeServer server(65536);
  Client client(server.path());
  ASSERT_TRUE(server.accept());
  const auto data = patternBytes(150000);

  std::vector<uint8_t> received;
  std::thread reader([&] { received = server.readExactly(data.size()); });

  Op op;
  std::vector<size_t> counts;
  size_t offset = 0;
  while (offset < data.size()) {
    uint32_t len = static_cast<uint32_t>(std::min<size_t>(kChunk, data.size() - offset));
    uint32_t err = 12345;
    int32_t ok = corvane_pipe_write_v1(client.h, data.data() + offset, len, op.arm(), &err);
    ASSERT_TRUE(ok || err == ERROR_IO_PENDING) << err;
    if (ok) {
      EXPECT_EQ(err, 0u);
    }
    ASSERT_EQ(op.finish(!ok), 0u);
    ASSERT_GT(op.count(), 0u);
    ASSERT_LE(op.count(), kChunk);
    counts.push_back(op.count());
    offset += op.count();
  }
  reader.join();
  EXPECT_EQ(counts, (std::vector<size_t>{65536, 65536, 18928}));
  EXPECT_EQ(received, data);
}

TEST(PipeIoExports, MessageLargerThanTheBufferArrivesInSeveralReads) {
  struct Case {
    const char* name;
    DWORD readMode;
    bool firstReportsMore;  // the first read tells that the message goes on
  };
  const Case cases[] = {
      {"byte read mode (a client's default)", PIPE_READMODE_BYTE, false},
      {"message read mode", PIPE_READMODE_MESSAGE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPipeServer server(200000);
    Client client(server.path());
    ASSERT_TRUE(server.accept());
    DWORD mode = c.readMode;
    ASSERT_TRUE(SetNamedPipeHandleState(client.h, &mode, nullptr, nullptr));
    const auto message = patternBytes(100000);
    // Written whole before the first read, so that read finishes at once.
    ASSERT_TRUE(server.write(message));

    Op op;
    std::vector<uint8_t> buf(kChunk);
    std::vector<uint8_t> got;
    std::vector<std::pair<uint32_t, uint32_t>> results;  // (error, status)
    while (got.size() < message.size() && results.size() < 4) {
      auto [ok, err] = startRead(client.h, op, buf);
      ASSERT_TRUE(ok || err == ERROR_MORE_DATA || err == ERROR_IO_PENDING) << err;
      if (ok) {
        EXPECT_EQ(err, 0u);
      }
      uint32_t status = op.finish(err == ERROR_IO_PENDING);
      results.emplace_back(err, status);
      // The count is in the record also when the read finished at once.
      got.insert(got.end(), buf.begin(), buf.begin() + op.count());
    }
    EXPECT_EQ(got, message);
    ASSERT_EQ(results.size(), 2u);
    // More data shows as the error of a read that finished at once, or as
    // the buffer-overflow status of one that was pending.
    bool more = results[0].first == ERROR_MORE_DATA || results[0].second == 0x80000005u;
    EXPECT_EQ(more, c.firstReportsMore) << results[0].first << " " << std::hex << results[0].second;
    EXPECT_EQ(results[1].second, 0u);
  }
}

}  // namespace
}  // namespace corvane
