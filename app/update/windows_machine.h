// What the updater and the self-install need to know of this Windows
// machine: the processor the machine really has (an x64 build under
// emulation on an ARM64 computer reports arm64), and the per-user Program
// Files folder. The Windows answers come from win/windows_machine_native.cpp
// (IsWow64Process2, SHGetKnownFolderPath); elsewhere they are the
// fallbacks: this build's own architecture and no folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// "arm64" or "x64".
std::string windowsMachineArchitecture();

// The answer from the two machine types IsWow64Process2 reports, given a
// call that fills them and says whether it succeeded; an absent call or a
// failed one gives this build's architecture ("x64").
std::string machineArchitectureFrom(const std::function<bool(uint16_t& process, uint16_t& native)>& isWow64Process2);

// The current user's Program Files folder (FOLDERID_UserProgramFiles), or
// none when it cannot be found.
std::optional<std::string> userProgramFilesFolder();

// The full path of the running program (GetModuleFileNameW on Windows,
// /proc/self/exe elsewhere); empty when it cannot be told.
std::string runningExecutablePath();

}  // namespace corvane
