// Runs the fake daemon on loopback until standard input closes.
//
//   fake_daemon [--data-dir DIR] [--pipe-dir DIR] [--computer-id ID] [--machine ID]...
//
// Prints the port on the first line. With --data-dir it writes the record
// and token files there. A test double only: it listens on 127.0.0.1 and
// connects nowhere.
#include <string>

#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_program/fake_program_args.h"

int main(int argc, char** argv) {
  corvane::fake::FakeDaemon::Options options;
  std::string dataDir;
  bool machinesGiven = false;
  corvane::fake::FakeProgramArgs args(
      argc, argv, "usage: fake_daemon [--data-dir DIR] [--pipe-dir DIR] [--computer-id ID] [--machine ID]...");
  while (args.next()) {
    const std::string& arg = args.flag();
    if (arg == "--data-dir") {
      dataDir = args.value();
    } else if (arg == "--pipe-dir") {
      options.pipeSocketDir = args.value();
    } else if (arg == "--computer-id") {
      options.computerId = args.value();
    } else if (arg == "--machine") {
      if (!machinesGiven) options.machines.clear();
      machinesGiven = true;
      options.machines.push_back(args.value());
    } else {
      args.refuse();
    }
  }
  corvane::fake::FakeDaemon daemon(options);
  if (!dataDir.empty()) daemon.writeRecords(dataDir);
  corvane::fake::servePortUntilInputCloses(daemon.port());
  return 0;
}
