// Starting a program that outlives this one and is never awaited: the
// launcher after an update or a take-over. On Windows through CreateProcessW
// (win/detached_process_native.cpp: no console, no inherited handles, a
// process group of its own, started in the program's folder), elsewhere
// through the process launcher.
//
//   startDetachedProcess(root + "\\Corvane.exe", {"--wait-pid", "4242"});
#pragma once

#include <string>
#include <vector>

namespace corvane {

// The command line Windows programs split back into exactly `arguments`
// (the C runtime's rules): the program quoted as is, each argument quoted
// when empty or holding a blank, a tab, a line break or a quote, with the
// backslashes before a quote or the closing quote doubled. Throws
// std::invalid_argument for a program name holding a quote.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// Starts `program` (a full path); throws ProcessFailure when it cannot.
void startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace corvane
