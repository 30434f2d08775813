// The portable part, and the start where the program does not run on
// Windows (the Windows build uses win/detached_process_native.cpp instead).
#include "app/update/detached_process.h"

#include <stdexcept>

#ifndef _WIN32
#include "app/platform/process_launcher.h"
#endif

namespace corvane {

namespace {

std::string quotedArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.find('"') != std::string::npos) throw std::invalid_argument("a program name cannot hold a quote");
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : arguments) line += " " + quotedArgument(arg);
  return line;
}

#ifndef _WIN32
void startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessCommand command;
  command.executable = program;
  command.arguments = arguments;
  ProcessLauncher::system().start(command);
}
#endif

}  // namespace corvane
