// A named-pipe server for tests of the pipe client code, on a unique name.
// Blocking handle: use one thread per server at a time.
//
//   TestPipeServer server;                 // listening, one instance
//   HANDLE c = open(server.path());        // client connects
//   server.accept();
//   auto bytes = server.readExactly(5);
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::testing {

// A unique pipe path for this process.
inline std::wstring uniquePipePath() {
  static std::atomic<int> counter{0};
  return L"\\\\.\\pipe\\corvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

class TestPipeServer {
 public:
  // A message-mode duplex pipe with `bufferSize` bytes of buffer each way.
  explicit TestPipeServer(DWORD bufferSize = 4096, std::wstring path = uniquePipePath())
      : path_(std::move(path)), bufferSize_(bufferSize) {
    handle_ = createInstance();
  }
  ~TestPipeServer() { close(); }
  TestPipeServer(const TestPipeServer&) = delete;
  TestPipeServer& operator=(const TestPipeServer&) = delete;

  const std::wstring& path() const { return path_; }
  HANDLE handle() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Waits for a client; true once one is connected.
  bool accept() { return ConnectNamedPipe(handle_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED; }

  // Drops the instance and its client and listens on a new one.
  bool relisten() {
    close();
    handle_ = createInstance();
    return valid();
  }

  // Reads until `n` bytes came (message boundaries ignored) or the client
  // went away; answers what came.
  std::vector<uint8_t> readExactly(size_t n) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(65536);
    while (out.size() < n) {
      DWORD got = 0;
      BOOL ok = ReadFile(handle_, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr);
      if (!ok && GetLastError() != ERROR_MORE_DATA) break;
      out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
  }

  // Writes one message.
  bool write(const std::vector<uint8_t>& bytes) {
    DWORD put = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
           put == bytes.size();
  }

  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  HANDLE createInstance() {
    return CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, bufferSize_,
                            bufferSize_, 0, nullptr);
  }

  std::wstring path_;
  DWORD bufferSize_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Bytes 0, 1, 2, ... 255, 0, 1, ... of length n, so misplaced chunks show.
inline std::vector<uint8_t> patternBytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

}  // namespace corvane::testing
