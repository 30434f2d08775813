// Daemon record files and the token file with hostile contents: a record
// that is read holds a pipe name built from 32 hex digits and a 32-byte
// token; computer ids normalise to 16 to 64 lower-case hex digits, stably.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/ws/daemon_records.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

namespace {

bool lowerHex(std::string_view s) { return s.find_first_not_of("0123456789abcdef") == std::string_view::npos; }

const std::string& scratchDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/corvane-fuzz-records-XXXXXX";
    const char* made = mkdtemp(pattern);
    FUZZ_CHECK(made != nullptr);
    return std::string(made);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::textOf(data, size);
  if (auto id = normalizeComputerId(std::string(text))) {
    FUZZ_CHECK(id->size() >= 16 && id->size() <= 64 && lowerHex(*id));
    FUZZ_CHECK(normalizeComputerId(*id) == id);
  }
  const std::string& dir = scratchDir();
  const int port = 18473;
  const std::string path = daemonRecordPath(dir, port);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (auto record = readDaemonPipeRecord(dir, port)) {
    FUZZ_CHECK(record->pipeId.size() == 32 && lowerHex(record->pipeId));
    FUZZ_CHECK(record->pipe == "\\\\.\\pipe\\corvane-" + record->pipeId);
    FUZZ_CHECK(record->token.size() == 32);
  }
  if (auto tcp = readDaemonTcpPort(dir, port)) FUZZ_CHECK(*tcp > 0 && *tcp <= 65535);
  if (auto token = readDaemonToken(path)) FUZZ_CHECK(token->size() == 32);
  return 0;
}
