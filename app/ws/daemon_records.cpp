#include "app/ws/daemon_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <cctype>

#include "app/platform/file_system.h"
#include "app/platform/ascii_text.h"

namespace corvane {

namespace {

constexpr size_t kRecordLimit = 4096;

std::optional<boost::json::object> readRecordObject(const std::string& dataDir, int port) {
  auto text = readRegularFile(daemonRecordPath(dataDir, port), kRecordLimit);
  if (!text) return std::nullopt;
  boost::system::error_code ec;
  auto v = boost::json::parse(*text, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return v.get_object();
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    char buf[4096];
    bool ok = true;
    while (data.size() <= limit) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
    if (ok && data.size() <= limit) out = std::move(data);
  }
  ::close(fd);
  return out;
}

std::optional<std::string> normalizeComputerId(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string s(trimAscii(*value));
  std::string out;
  for (char c : s) {
    if (c == '-') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (out.size() < 16 || out.size() > 64 || !isLowerHex(out)) return std::nullopt;
  return out;
}

std::optional<std::string> homeFolder(const Environment& env) {
  auto home = env.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return home;
}

std::optional<std::string> defaultDaemonDataDir(const Environment& env) {
  if (auto dir = env.get("ADAPTER_DATA_DIR"); dir && !dir->empty()) return dir;
  auto home = homeFolder(env);
  if (!home) return std::nullopt;
  return joinPath(joinPath(joinPath(*home, ".corvane"), "cli"), "data");
}

std::string daemonRecordPath(const std::string& dataDir, int port) {
  return joinPath(dataDir, "daemon-" + std::to_string(port) + ".json");
}

std::optional<std::string> readDaemonToken(const std::string& path) {
  auto text = readRegularFile(path, 66);
  if (!text) return std::nullopt;
  std::string_view t = *text;
  if (t.size() == 65 && t.back() == '\n') t.remove_suffix(1);
  if (t.size() != 64 || !isLowerHex(t)) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < 64; i += 2) {
    auto nib = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    bytes += static_cast<char>(nib(t[i]) << 4 | nib(t[i + 1]));
  }
  return bytes;
}

std::optional<DaemonPipeRecord> readDaemonPipeRecord(const std::string& dataDir, int port) {
  auto record = readRecordObject(dataDir, port);
  if (!record) return std::nullopt;
  auto* pipe = record->if_contains("pipe");
  if (!pipe || !pipe->is_string()) return std::nullopt;
  std::string_view p = pipe->get_string();
  constexpr std::string_view kPrefix = R"(\\.\pipe\corvane-)";
  if (p.size() != kPrefix.size() + 32 || p.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view id = p.substr(kPrefix.size());
  if (!isLowerHex(id)) return std::nullopt;
  auto token = readDaemonToken(joinPath(dataDir, "daemon-token"));
  if (!token) return std::nullopt;
  return DaemonPipeRecord{std::string(p), std::string(id), *token};
}

std::optional<int> readDaemonTcpPort(const std::string& dataDir, int port) {
  auto record = readRecordObject(dataDir, port);
  if (!record) return std::nullopt;
  auto* v = record->if_contains("port");
  if (!v) return std::nullopt;
  int64_t n = 0;
  if (v->is_int64()) {
    n = v->get_int64();
  } else if (v->is_uint64()) {
    return std::nullopt;  // far above any port
  } else {
    return std::nullopt;
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return static_cast<int>(n);
}

LocalMachineIdentity::LocalMachineIdentity(const Environment& env)
    : env_(env.all(), env.processId()), computerIdPath_(defaultComputerIdPath(env)) {}

std::string LocalMachineIdentity::defaultComputerIdPath(const Environment& env) {
  auto home = homeFolder(env);
  if (!home) throw std::logic_error("Could not resolve the current user home directory");
  std::string stateFolder = joinPath(joinPath(*home, ".corvane"), "desktop-app-v2");
  return joinPath(parentPath(stateFolder), "computer-id");
}

Future<std::optional<std::string>> LocalMachineIdentity::computerId() const {
  if (auto id = normalizeComputerId(env_.get("ADAPTER_COMPUTER_ID"))) return Future<std::optional<std::string>>::ready(id);
  std::optional<std::string> text;
  try {
    text = LocalFileSystem::instance().readFile(computerIdPath_);
  } catch (const std::exception&) {
  }
  if (!text) return Future<std::optional<std::string>>::ready(std::nullopt);
  return Future<std::optional<std::string>>::ready(normalizeComputerId(std::string(trimAscii(*text))));
}

}  // namespace corvane
