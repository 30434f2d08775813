// startDetachedProcess on Windows: CreateProcessW with no console, no
// inherited handles and a process group of its own, in the program's folder
// (so the starting version's folder is not held open), out of this
// process's job when the job allows it.
#include <windows.h>

#include <string>

#include "app/platform/process_launcher.h"
#include "app/platform/win/utf16_text.h"
#include "app/update/detached_process.h"

namespace corvane {

namespace {

std::string folderOf(const std::string& program) {
  const size_t cut = program.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : program.substr(0, cut);
}

}  // namespace

void startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::wstring line;
  try {
    line = utf16FromUtf8(windowsCommandLine(program, arguments));
  } catch (const std::exception& e) {
    throw ProcessFailure(program, arguments, e.what());
  }
  const std::wstring exe = utf16FromUtf8(program);
  const std::wstring folder = utf16FromUtf8(folderOf(program));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
  BOOL ok = FALSE;
  DWORD error = 0;
  for (DWORD extra : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), static_cast<DWORD>(0)}) {
    std::wstring mutableLine = line;
    ok = CreateProcessW(exe.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, flags | extra, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    if (ok) break;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED) break;
  }
  if (!ok) throw ProcessFailure(program, arguments, "could not be started (error " + std::to_string(error) + ")");
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace corvane
