// Runs the fake service on loopback until standard input closes.
//
//   fake_service [--no-bearer] [--access-token T] [--refresh-token T]
//
// Serves the Swarm paths too (no Swarm until a test adds one). Prints the
// port on the first line. A test double only: it listens on
// 127.0.0.1 and connects nowhere.
#include <string>

#include "tools/fake_program/fake_program_args.h"
#include "tools/fake_service/fake_service.h"
#include "tools/fake_service/fake_swarm_service.h"

int main(int argc, char** argv) {
  corvane::fake::FakeService::Options options;
  corvane::fake::FakeProgramArgs args(argc, argv,
                                      "usage: fake_service [--no-bearer] [--access-token T] [--refresh-token T]");
  while (args.next()) {
    const std::string& arg = args.flag();
    if (arg == "--no-bearer") {
      options.requireBearer = false;
    } else if (arg == "--access-token") {
      options.accessToken = args.value();
    } else if (arg == "--refresh-token") {
      options.refreshToken = args.value();
    } else {
      args.refuse();
    }
  }
  corvane::fake::FakeService service(options);
  corvane::fake::FakeSwarmService swarms(service);
  corvane::fake::servePortUntilInputCloses(service.port());
  return 0;
}
