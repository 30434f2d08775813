// Runs the fake service on loopback until standard input closes.
//
//   fake_service [--no-bearer] [--access-token T] [--refresh-token T]
//
// Prints the port on the first line. A test double only: it listens on
// 127.0.0.1 and connects nowhere.
#include <iostream>
#include <string>

#include "tools/fake_service/fake_service.h"

int main(int argc, char** argv) {
  corvane::fake::FakeService::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--no-bearer") {
      options.requireBearer = false;
    } else if (arg == "--access-token") {
      options.accessToken = value();
    } else if (arg == "--refresh-token") {
      options.refreshToken = value();
    } else {
      std::cerr << "usage: fake_service [--no-bearer] [--access-token T] [--refresh-token T]\n";
      return 2;
    }
  }
  corvane::fake::FakeService service(options);
  std::cout << service.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
