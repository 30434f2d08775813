// The portable part, and the answers where the program does not run on
// Windows (the Windows build uses win/windows_machine_native.cpp instead).
#include "app/update/windows_machine.h"

#ifndef _WIN32
#include <filesystem>
#endif

namespace corvane {

std::string machineArchitectureFrom(const std::function<bool(uint16_t& process, uint16_t& native)>& isWow64Process2) {
  constexpr uint16_t kArm64Machine = 0xAA64;
  uint16_t process = 0, native = 0;
  if (!isWow64Process2 || !isWow64Process2(process, native)) return "x64";
  return native == kArm64Machine ? "arm64" : "x64";
}

#ifndef _WIN32
std::string windowsMachineArchitecture() { return machineArchitectureFrom(nullptr); }

std::optional<std::string> userProgramFilesFolder() { return std::nullopt; }

std::string runningExecutablePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}
#endif

}  // namespace corvane
