// Small routines shared by the runner: the argument list, strict UTF-16 /
// UTF-8 conversion and the debug console.
#pragma once

#include <string>
#include <vector>

namespace corvane::runner {

// The process's arguments without the program name, as UTF-8, in order. An
// argument that does not convert is an empty string in its place.
std::vector<std::string> CommandLineArgs();

// The same for a command line another process received (program first).
// Empty when the line cannot be split.
std::vector<std::string> SplitCommandLine(const wchar_t* commandLine);

// Strict conversions; empty for a missing or empty input and for any
// invalid sequence. WideToUtf8 reads at most 32,767 units.
std::string WideToUtf8(const wchar_t* utf16);
std::wstring Utf8ToWide(const std::string& utf8);

// Opens a console and points standard output and error at it.
void AttachDebugConsole();

}  // namespace corvane::runner
