// The command line and run loop the fake programs share.
//
//   FakeProgramArgs args(argc, argv, "usage: fake_x [--name V]");
//   while (args.next()) {
//     if (args.flag() == "--name") name = args.value();
//     else args.refuse();
//   }
#pragma once

#include <string>

namespace corvane::fake {

class FakeProgramArgs {
 public:
  FakeProgramArgs(int argc, char** argv, std::string usage);

  // Steps to the next argument; false after the last.
  bool next();
  const std::string& flag() const { return flag_; }
  // The argument after the current flag; exits with 2 when there is none.
  std::string value();
  // Prints the usage and exits with 2.
  [[noreturn]] void refuse() const;

 private:
  int argc_;
  char** argv_;
  std::string usage_;
  int index_ = 0;
  std::string flag_;
};

// Prints `port` on the first line, then returns once standard input closes
// (the test that started the program has gone).
void servePortUntilInputCloses(int port);

}  // namespace corvane::fake
