// Runs the fake daemon on loopback until standard input closes.
//
//   fake_daemon [--data-dir DIR] [--pipe-dir DIR] [--computer-id ID] [--machine ID]...
//
// Prints the port on the first line. With --data-dir it writes the record
// and token files there. A test double only: it listens on 127.0.0.1 and
// connects nowhere.
#include <iostream>
#include <string>

#include "tools/fake_daemon/fake_daemon.h"

int main(int argc, char** argv) {
  corvane::fake::FakeDaemon::Options options;
  std::string dataDir;
  bool machinesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data-dir") {
      dataDir = value();
    } else if (arg == "--pipe-dir") {
      options.pipeSocketDir = value();
    } else if (arg == "--computer-id") {
      options.computerId = value();
    } else if (arg == "--machine") {
      if (!machinesGiven) options.machines.clear();
      machinesGiven = true;
      options.machines.push_back(value());
    } else {
      std::cerr << "usage: fake_daemon [--data-dir DIR] [--pipe-dir DIR] [--computer-id ID] [--machine ID]...\n";
      return 2;
    }
  }
  corvane::fake::FakeDaemon daemon(options);
  if (!dataDir.empty()) daemon.writeRecords(dataDir);
  std::cout << daemon.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
