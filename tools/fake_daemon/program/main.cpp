// Runs the fake daemon on loopback until standard input closes.
//
//   fake_daemon [--port N] [--data-dir DIR] [--pipe-dir DIR] [--computer-id ID] [--machine ID]...
//               [--account EMAIL] [--signed-out]
//
// Prints the port on the first line. With --data-dir it writes the record
// and token files there. --account answers the account's API calls for a
// demo account with that e-mail; --signed-out reports the computer signed
// out. It answers the agent requests (an empty agent list to start with).
// A test double only: it listens on 127.0.0.1 and connects nowhere.
#include <string>

#include "tools/fake_daemon/fake_account_api.h"
#include "tools/fake_daemon/fake_agent_requests.h"
#include "tools/fake_daemon/fake_daemon.h"
#include "tools/fake_program/fake_program_args.h"

int main(int argc, char** argv) {
  corvane::fake::FakeDaemon::Options options;
  std::string dataDir;
  std::string account;
  bool signedOut = false;
  bool machinesGiven = false;
  corvane::fake::FakeProgramArgs args(argc, argv,
                                      "usage: fake_daemon [--port N] [--data-dir DIR] [--pipe-dir DIR] "
                                      "[--computer-id ID] [--machine ID]... [--account EMAIL] [--signed-out]");
  while (args.next()) {
    const std::string& arg = args.flag();
    if (arg == "--data-dir") {
      dataDir = args.value();
    } else if (arg == "--port") {
      options.port = std::stoi(args.value());
    } else if (arg == "--pipe-dir") {
      options.pipeSocketDir = args.value();
    } else if (arg == "--computer-id") {
      options.computerId = args.value();
    } else if (arg == "--machine") {
      if (!machinesGiven) options.machines.clear();
      machinesGiven = true;
      options.machines.push_back(args.value());
    } else if (arg == "--account") {
      account = args.value();
    } else if (arg == "--signed-out") {
      signedOut = true;
    } else {
      args.refuse();
    }
  }
  corvane::fake::FakeDaemon daemon(options);
  corvane::fake::FakeAgentHost agents(daemon);
  if (!dataDir.empty()) daemon.writeRecords(dataDir);
  if (!account.empty()) corvane::fake::serveAccountApi(daemon, {.email = account});
  if (signedOut) {
    auto status = daemon.defaultStatus();
    status["signedIn"] = false;
    daemon.setStatus(status);
  }
  corvane::fake::servePortUntilInputCloses(daemon.port());
  return 0;
}
