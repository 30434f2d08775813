// The four exports of corvane_pipe_io.dll: overlapped named-pipe I/O with
// no state of its own. Every handle, buffer, event and OVERLAPPED record
// belongs to the caller, who waits for, cancels and closes them.
//
//   uint32_t err; HANDLE ev = corvane_pipe_create_event_v1(&err);
//   if (!corvane_pipe_read_v1(h, buf, len, &ov, &err) && err == 997) { /* pending */ }
#pragma once

#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef CORVANE_PIPE_IO_BUILDING
#define CORVANE_PIPE_IO_API __declspec(dllexport)
#else
#define CORVANE_PIPE_IO_API __declspec(dllimport)
#endif

// A manual-reset, unsignalled, unnamed event, or null (error in *err).
CORVANE_PIPE_IO_API HANDLE __cdecl corvane_pipe_create_event_v1(uint32_t* err);

// Opens an existing pipe for overlapped reading and writing, identification
// only; INVALID_HANDLE_VALUE on failure (error in *err).
CORVANE_PIPE_IO_API HANDLE __cdecl corvane_pipe_open_v1(const wchar_t* path, uint32_t* err);

// Starts an overlapped read or write. The result is the system's boolean;
// false with *err == 997 means the operation is pending. The count
// transferred is in ov->InternalHigh once it has finished.
CORVANE_PIPE_IO_API int32_t __cdecl corvane_pipe_read_v1(HANDLE h, uint8_t* buf, uint32_t len, OVERLAPPED* ov,
                                                       uint32_t* err);
CORVANE_PIPE_IO_API int32_t __cdecl corvane_pipe_write_v1(HANDLE h, const uint8_t* buf, uint32_t len,
                                                        OVERLAPPED* ov, uint32_t* err);

#ifdef __cplusplus
}
#endif
