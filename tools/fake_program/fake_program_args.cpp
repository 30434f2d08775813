#include "tools/fake_program/fake_program_args.h"

#include <cstdlib>
#include <iostream>

namespace corvane::fake {

FakeProgramArgs::FakeProgramArgs(int argc, char** argv, std::string usage)
    : argc_(argc), argv_(argv), usage_(std::move(usage)) {}

bool FakeProgramArgs::next() {
  if (++index_ >= argc_) return false;
  flag_ = argv_[index_];
  return true;
}

std::string FakeProgramArgs::value() {
  if (index_ + 1 >= argc_) {
    std::cerr << flag_ << " needs a value\n";
    std::exit(2);
  }
  return argv_[++index_];
}

void FakeProgramArgs::refuse() const {
  std::cerr << usage_ << "\n";
  std::exit(2);
}

void servePortUntilInputCloses(int port) {
  std::cout << port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

}  // namespace corvane::fake
