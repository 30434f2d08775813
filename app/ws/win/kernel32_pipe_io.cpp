#include "app/ws/win/kernel32_pipe_io.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "app/platform/win/utf16_text.h"
#include "app/ws/pipe_failure.h"

namespace corvane {

namespace {

constexpr DWORD kChunk = 65536;
constexpr wchar_t kLibraryVariable[] = L"CORVANE_DESKTOP_PIPE_IO_DLL";
constexpr wchar_t kLibraryName[] = L"corvane_pipe_io.dll";
constexpr DWORD kErrorMoreData = 234;
constexpr DWORD kErrorIoPending = 997;
constexpr uint32_t kStatusBufferOverflow = 0x80000005;

static_assert(sizeof(OVERLAPPED) == 32 && offsetof(OVERLAPPED, hEvent) == 24, "64-bit OVERLAPPED layout");

// The four exports, bound by name.
struct PipeBridge {
  using Open = HANDLE(__cdecl*)(const wchar_t*, uint32_t*);
  using Transfer = int32_t(__cdecl*)(HANDLE, const uint8_t*, uint32_t, OVERLAPPED*, uint32_t*);
  using CreateEvent = HANDLE(__cdecl*)(uint32_t*);
  Open open = nullptr;
  Transfer read = nullptr;
  Transfer write = nullptr;
  CreateEvent createEvent = nullptr;
};

bool isAbsoluteWindowsPath(const std::wstring& p) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  bool drive = p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' &&
               slash(p[2]);
  bool unc = p.size() >= 3 && slash(p[0]) && slash(p[1]) && !slash(p[2]);
  return drive || unc;
}

[[noreturn]] void throwLastError(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

template <class F>
F bind(HMODULE library, const char* name) {
  auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (f == nullptr) throwLastError(name);
  return f;
}

PipeBridge loadBridge() {
  std::wstring path = pipeIoLibraryPath();
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) throwLastError("corvane_pipe_io.dll could not be loaded");
  PipeBridge b;
  b.open = bind<PipeBridge::Open>(library, "corvane_pipe_open_v1");
  b.read = bind<PipeBridge::Transfer>(library, "corvane_pipe_read_v1");
  b.write = bind<PipeBridge::Transfer>(library, "corvane_pipe_write_v1");
  b.createEvent = bind<PipeBridge::CreateEvent>(library, "corvane_pipe_create_event_v1");
  return b;
}

// One reusable overlapped operation: buffer, record and event. A broken one
// (its wait failed) is never released: the system may still complete into
// its buffer.
class Operation {
 public:
  Operation(const PipeBridge& bridge, uint32_t& errorCell) {
    event_ = bridge.createEvent(&errorCell);
    if (event_ == nullptr) throw PipeIoFailed(static_cast<int>(errorCell));
    try {
      buffer_ = std::make_unique<uint8_t[]>(kChunk);
      record_ = std::make_unique<OVERLAPPED>();
    } catch (...) {
      CloseHandle(event_);
      throw;
    }
  }
  ~Operation() {
    if (broken_) {
      buffer_.release();
      record_.release();
    } else {
      CloseHandle(event_);
    }
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  uint8_t* buffer() { return buffer_.get(); }
  OVERLAPPED* arm() {
    if (broken_) throw PipeIoFailed(-1);
    record_->Internal = 0;
    record_->InternalHigh = 0;
    record_->Offset = 0;
    record_->OffsetHigh = 0;
    record_->hEvent = event_;
    return record_.get();
  }
  // The final status; -1 when the wait itself failed.
  int64_t finish(HANDLE handle, bool pending) {
    if (pending && WaitForSingleObject(event_, INFINITE) != WAIT_OBJECT_0) {
      broken_ = true;
      CancelIoEx(handle, record_.get());
      return -1;
    }
    return static_cast<uint32_t>(record_->Internal & 0xFFFFFFFFu);
  }
  size_t transferred() const { return record_->InternalHigh; }

 private:
  HANDLE event_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  std::unique_ptr<OVERLAPPED> record_;
  bool broken_ = false;
};

int mapFinished(int64_t status) { return status == -1 ? -1 : mapPipeStatus(static_cast<uint32_t>(status)); }

class Kernel32PipeIo final : public PipeIo {
 public:
  ~Kernel32PipeIo() override { dispose(); }

  Created create(const std::string& path) override {
    std::wstring wide = utf16FromUtf8(path);
    HANDLE h = bridge().open(wide.c_str(), &errorCell_);
    return Created{static_cast<int>(errorCell_), reinterpret_cast<intptr_t>(h)};
  }

  std::pair<std::string, int> read(intptr_t handle) override {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    Operation& op = operation(readOp_);
    OVERLAPPED* record = op.arm();
    bridge().read(h, op.buffer(), kChunk, record, &errorCell_);
    uint32_t error = errorCell_;
    if (error != 0 && error != kErrorMoreData && error != kErrorIoPending) return {std::string(), static_cast<int>(error)};
    int64_t status = op.finish(h, error == kErrorIoPending);
    if (status == 0 || status == kStatusBufferOverflow) {
      return {std::string(reinterpret_cast<const char*>(op.buffer()), op.transferred()), 0};
    }
    return {std::string(), mapFinished(status)};
  }

  std::pair<size_t, int> write(intptr_t handle, const std::string& data, size_t offset) override {
    if (offset > data.size()) throw std::invalid_argument("write offset is past the end of the data");
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    Operation& op = operation(writeOp_);
    DWORD count = static_cast<DWORD>(std::min<size_t>(data.size() - offset, kChunk));
    std::memcpy(op.buffer(), data.data() + offset, count);
    OVERLAPPED* record = op.arm();
    bridge().write(h, op.buffer(), count, record, &errorCell_);
    uint32_t error = errorCell_;
    if (error != 0 && error != kErrorIoPending) return {0, static_cast<int>(error)};
    int64_t status = op.finish(h, error == kErrorIoPending);
    if (status == 0) return {op.transferred(), 0};
    return {0, mapFinished(status)};
  }

  bool waitFree(const std::string& path, uint32_t milliseconds) override {
    return WaitNamedPipeW(utf16FromUtf8(path).c_str(), milliseconds) != 0;
  }
  bool cancel(intptr_t handle) override { return CancelIoEx(reinterpret_cast<HANDLE>(handle), nullptr) != 0; }
  bool close(intptr_t handle) override { return CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0; }
  void dispose() override {
    readOp_.reset();
    writeOp_.reset();
  }

 private:
  const PipeBridge& bridge() {
    if (!bridge_) bridge_ = std::make_unique<PipeBridge>(loadBridge());
    return *bridge_;
  }
  Operation& operation(std::unique_ptr<Operation>& slot) {
    if (!slot) slot = std::make_unique<Operation>(bridge(), errorCell_);
    return *slot;
  }

  std::unique_ptr<PipeBridge> bridge_;
  uint32_t errorCell_ = 0;
  std::unique_ptr<Operation> readOp_;
  std::unique_ptr<Operation> writeOp_;
};

}  // namespace

std::unique_ptr<PipeIo> kernel32PipeIo() { return std::make_unique<Kernel32PipeIo>(); }

std::wstring pipeIoLibraryPath() {
  DWORD size = GetEnvironmentVariableW(kLibraryVariable, nullptr, 0);
  if (size != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    std::wstring value(size, L'\0');
    DWORD got = size == 0 ? 0 : GetEnvironmentVariableW(kLibraryVariable, value.data(), size);
    value.resize(got < size ? got : 0);
    if (!isAbsoluteWindowsPath(value)) throw std::invalid_argument("CORVANE_DESKTOP_PIPE_IO_DLL must be an absolute path");
    return value;
  }
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (n == 0) throwLastError("program path");
    if (n < program.size()) {
      program.resize(n);
      break;
    }
    program.resize(program.size() * 2);
  }
  return program.substr(0, program.find_last_of(L"\\/") + 1) + kLibraryName;
}

int mapPipeStatus(uint32_t status) {
  switch (status) {
    case 0xC0000011:  // end of file
    case 0xC00000B0:  // pipe disconnected
    case 0xC00000B1:  // pipe closing
    case 0xC000014B:  // pipe broken
      return 109;
    case 0xC0000120:  // cancelled
      return 995;
    default:
      return static_cast<int>(status);
  }
}

}  // namespace corvane
