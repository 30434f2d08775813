#include "app/ws/win/kernel32_pipe_io.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "windows/testing/test_pipe_server.h"

namespace corvane {
namespace {

using testing::patternBytes;
using testing::TestPipeServer;

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::string asText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class ScopedLibraryVariable {
 public:
  explicit ScopedLibraryVariable(const wchar_t* value) {
    SetEnvironmentVariableW(L"CORVANE_DESKTOP_PIPE_IO_DLL", value);
  }
  ~ScopedLibraryVariable() { SetEnvironmentVariableW(L"CORVANE_DESKTOP_PIPE_IO_DLL", nullptr); }
};

// A client handle from the kernel layer on a fresh test server.
struct Connected {
  explicit Connected(DWORD bufferSize = 4096) : server(bufferSize) {
    auto c = io->create(narrow(server.path()));
    code = c.code;
    handle = c.handle;
    server.accept();
  }
  ~Connected() {
    if (handle != -1) io->close(handle);
  }
  HANDLE native() const { return reinterpret_cast<HANDLE>(handle); }

  TestPipeServer server;
  std::unique_ptr<PipeIo> io = kernel32PipeIo();
  int code = -1;
  intptr_t handle = -1;
};

TEST(Kernel32PipeIo, LibraryPathRule) {
  struct Case {
    const wchar_t* value;  // null: unset
    bool accepted;
  };
  const Case cases[] = {
      {L"C:\\corvane\\corvane_pipe_io.dll", true},
      {L"d:/corvane/corvane_pipe_io.dll", true},
      {L"\\\\server\\share\\corvane_pipe_io.dll", true},
      {L"corvane_pipe_io.dll", false},
      {L"lib\\corvane_pipe_io.dll", false},
      {L"\\corvane\\corvane_pipe_io.dll", false},
      {L"C:corvane_pipe_io.dll", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.value));
    ScopedLibraryVariable env(c.value);
    if (c.accepted) {
      EXPECT_EQ(pipeIoLibraryPath(), c.value);
      continue;
    }
    try {
      pipeIoLibraryPath();
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "CORVANE_DESKTOP_PIPE_IO_DLL must be an absolute path");
    }
  }
  std::wstring beside = pipeIoLibraryPath();
  ASSERT_GT(beside.size(), 20u);
  EXPECT_EQ(beside.substr(beside.size() - 20), L"\\corvane_pipe_io.dll");
}

TEST(Kernel32PipeIo, LoadingErrorsReachTheFirstUse) {
  {
    ScopedLibraryVariable env(L"relative.dll");
    EXPECT_THROW(kernel32PipeIo()->create("\\\\.\\pipe\\x"), std::invalid_argument);
  }
  {
    ScopedLibraryVariable env(L"C:\\nowhere\\corvane_pipe_io.dll");
    EXPECT_THROW(kernel32PipeIo()->create("\\\\.\\pipe\\x"), std::system_error);
  }
}

TEST(Kernel32PipeIo, CreateAnswersTheSystemCode) {
  auto io = kernel32PipeIo();
  PipeIo::Created absent = io->create(narrow(testing::uniquePipePath()));
  EXPECT_EQ(absent.code, 2);
  EXPECT_EQ(absent.handle, -1);

  TestPipeServer server;
  PipeIo::Created first = io->create(narrow(server.path()));
  EXPECT_EQ(first.code, 0);
  ASSERT_NE(first.handle, -1);
  server.accept();
  PipeIo::Created busy = io->create(narrow(server.path()));
  EXPECT_EQ(busy.code, 231);
  EXPECT_FALSE(io->waitFree(narrow(server.path()), 1));
  io->close(first.handle);
}

TEST(Kernel32PipeIo, ReadsMessagesLongerThanTheBufferInSeveralReads) {
  struct Case {
    const char* name;
    DWORD readMode;
  };
  const Case cases[] = {{"byte read mode", PIPE_READMODE_BYTE}, {"message read mode", PIPE_READMODE_MESSAGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connected p(200000);
    ASSERT_EQ(p.code, 0);
    DWORD mode = c.readMode;
    ASSERT_TRUE(SetNamedPipeHandleState(p.native(), &mode, nullptr, nullptr));
    const auto message = patternBytes(100000);
    // Already there, so each read finishes at once (more data: error 234).
    ASSERT_TRUE(p.server.write(message));
    auto [first, code1] = p.io->read(p.handle);
    auto [second, code2] = p.io->read(p.handle);
    EXPECT_EQ(code1, 0);
    EXPECT_EQ(code2, 0);
    EXPECT_EQ(first.size(), 65536u);
    EXPECT_EQ(first + second, asText(message));
  }
}

TEST(Kernel32PipeIo, PendingReadGetsTheBytesWhenTheyCome) {
  Connected p;
  std::thread writer([&] {
    // The read below is usually pending by the time this arrives.
    p.server.write({'h', 'i'});
  });
  auto [bytes, code] = p.io->read(p.handle);
  writer.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(bytes, "hi");
}

TEST(Kernel32PipeIo, WritesAtMostOneChunkPerCall) {
  Connected p(65536);
  const std::string data = asText(patternBytes(150000));
  std::vector<uint8_t> received;
  std::thread reader([&] { received = p.server.readExactly(data.size()); });
  std::vector<size_t> counts;
  size_t offset = 0;
  while (offset < data.size()) {
    auto [count, code] = p.io->write(p.handle, data, offset);
    ASSERT_EQ(code, 0);
    counts.push_back(count);
    offset += count;
  }
  reader.join();
  EXPECT_EQ(counts, (std::vector<size_t>{65536, 65536, 18928}));
  EXPECT_EQ(asText(received), data);
  EXPECT_THROW(p.io->write(p.handle, data, data.size() + 1), std::invalid_argument);
}

TEST(Kernel32PipeIo, CancelFromAnotherThreadEndsAPendingReadWith995) {
  Connected p;
  std::atomic<bool> done{false};
  std::pair<std::string, int> result;
  std::thread reader([&] {
    result = p.io->read(p.handle);
    done = true;
  });
  // The read may not have started yet: cancel until it has ended.
  auto other = kernel32PipeIo();
  while (!done) {
    other->cancel(p.handle);
    Sleep(1);
  }
  reader.join();
  EXPECT_EQ(result.second, 995);
  EXPECT_EQ(result.first, "");
}

TEST(Kernel32PipeIo, PeerClosingAnswers109OnReadAndAFailureOnWrite) {
  Connected p;
  p.server.close();
  auto [bytes, code] = p.io->read(p.handle);
  EXPECT_EQ(code, 109);
  auto [count, writeCode] = p.io->write(p.handle, "x", 0);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(writeCode == 109 || writeCode == 232 || writeCode == 233) << writeCode;
}

TEST(Kernel32PipeIo, StatusMapping) {
  struct Case {
    uint32_t status;
    int code;
  };
  const Case cases[] = {
      {0xC0000011, 109}, {0xC00000B0, 109}, {0xC00000B1, 109}, {0xC000014B, 109},
      {0xC0000120, 995}, {0xC0000022, static_cast<int>(0xC0000022)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(mapPipeStatus(c.status), c.code);
  }
}

}  // namespace
}  // namespace corvane
