// One system call per export; the error out-parameter is always written.
#define CORVANE_PIPE_IO_BUILDING
#include "pipe_io/corvane_pipe_io.h"

// Overlapped only; the server may identify the client but never impersonate it.
#define CORVANE_PIPE_OPEN_FLAGS (FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION)

HANDLE __cdecl corvane_pipe_create_event_v1(uint32_t* err) {
  HANDLE ev = CreateEventW(NULL, TRUE, FALSE, NULL);
  *err = ev == NULL ? GetLastError() : 0;
  return ev;
}

HANDLE __cdecl corvane_pipe_open_v1(const wchar_t* path, uint32_t* err) {
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, CORVANE_PIPE_OPEN_FLAGS, NULL);
  *err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

int32_t __cdecl corvane_pipe_read_v1(HANDLE h, uint8_t* buf, uint32_t len, OVERLAPPED* ov, uint32_t* err) {
  BOOL ok = ReadFile(h, buf, len, NULL, ov);
  *err = ok ? 0 : GetLastError();
  return ok;
}

int32_t __cdecl corvane_pipe_write_v1(HANDLE h, const uint8_t* buf, uint32_t len, OVERLAPPED* ov, uint32_t* err) {
  BOOL ok = WriteFile(h, buf, len, NULL, ov);
  *err = ok ? 0 : GetLastError();
  return ok;
}
