#include "app/update/detached_process.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvane {
namespace {

TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldSplit) {
  const std::string exe = "C:\\Program Files\\Corvane\\Corvane.exe";
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
  } cases[] = {
      {{"--wait-pid", "4242"}, " --wait-pid 4242"},
      {{""}, " \"\""},
      {{"two words"}, " \"two words\""},
      {{"tab\there"}, " \"tab\there\""},
      {{"say \"hi\""}, " \"say \\\"hi\\\"\""},
      {{"C:\\dir\\"}, " C:\\dir\\"},
      {{"C:\\my dir\\"}, " \"C:\\my dir\\\\\""},
      {{"a\\\\\"b"}, " \"a\\\\\\\\\\\"b\""},
      {{"back\\slash"}, " back\\slash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsCommandLine(exe, c.arguments), "\"" + exe + "\"" + c.tail) << c.tail;
  }
  EXPECT_THROW(windowsCommandLine("C:\\odd\"name.exe", {}), std::invalid_argument);
}

}  // namespace
}  // namespace corvane
