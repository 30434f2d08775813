#include "app/update/windows_machine.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WindowsMachine, ArchitectureFromTheReportedMachines) {
  struct Case {
    const char* what;
    bool succeeds;
    uint16_t native;
    const char* arch;
  } cases[] = {{"arm64 computer", true, 0xAA64, "arm64"},
               {"x64 computer", true, 0x8664, "x64"},
               {"call fails", false, 0xAA64, "x64"}};
  for (const Case& c : cases) {
    auto call = [&](uint16_t& process, uint16_t& native) {
      process = 0;
      native = c.native;
      return c.succeeds;
    };
    EXPECT_EQ(machineArchitectureFrom(call), c.arch) << c.what;
  }
  EXPECT_EQ(machineArchitectureFrom(nullptr), "x64");
}

}  // namespace
}  // namespace corvane
