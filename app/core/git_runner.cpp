#include "app/core/git_runner.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/core/secure_random.h"
#include "app/core/text_units.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

struct GitCapture {
  std::string output;
  std::size_t outputUnits = 0;
  std::string errorOutput;
  bool overflowed = false;
};

// Keeps the last `limit` bytes, starting on a whole UTF-8 sequence.
void keepTail(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  std::size_t from = text.size() - limit;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  text.erase(0, from);
}

Future<void> readGitOutput(std::shared_ptr<ChildProcess> child, std::shared_ptr<GitCapture> capture) {
  while (auto line = co_await child->stdoutLines().next()) {
    if (capture->overflowed) continue;
    std::string chunk = replaceInvalidUtf8(*line) + "\n";
    const std::size_t units = utf16Length(chunk);
    if (capture->outputUnits + units > kGitOutputLimit) {
      capture->overflowed = true;
      child->kill();
      continue;
    }
    capture->outputUnits += units;
    capture->output += chunk;
  }
}

Future<void> readGitErrors(std::shared_ptr<ChildProcess> child, std::shared_ptr<GitCapture> capture) {
  while (auto line = co_await child->stderrLines().next()) {
    capture->errorOutput += replaceInvalidUtf8(*line) + "\n";
    keepTail(capture->errorOutput, kGitErrorTail);
  }
}

Future<int> gitEnded(Future<void> out, Future<void> err, Future<int> code) {
  co_await out;
  co_await err;
  co_return co_await code;
}

}  // namespace

Future<std::optional<int>> endedWithin(std::shared_ptr<ChildProcess> child, Future<int> ended, Duration timeout) {
  bool late = false;
  int code = 0;
  try {
    code = co_await withTimeout(ended, timeout);
  } catch (const TimeoutError&) {
    late = true;
  }
  if (!late) co_return code;
  child->kill();
  child->stdoutLines().discard();
  child->stderrLines().discard();
  co_await ended;
  co_return std::nullopt;
}

std::map<std::string, std::string> gitEnvironment(const Environment& environment) {
  std::map<std::string, std::string> out = environment.all();
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE", "GIT_NAMESPACE", "GIT_PREFIX"}) {
    out.erase(name);
  }
  out["GIT_TERMINAL_PROMPT"] = "0";
  out["GCM_INTERACTIVE"] = "Never";
  return out;
}

Future<GitResult> runGit(GitSetup setup, std::string folder, std::vector<std::string> arguments, Duration timeout) {
  ProcessCommand command;
  command.executable = "git";
  command.arguments = {"--no-optional-locks", "-C", folder};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.environment = gitEnvironment(*setup.environment);
  command.environment["GIT_OPTIONAL_LOCKS"] = "0";
  command.inheritEnvironment = false;
  std::shared_ptr<ChildProcess> child;
  try {
    child = setup.launcher->start(command);
  } catch (const ProcessFailure&) {
    throw RepositoryCloneException("Git could not start. Install Git, then retry.");
  }
  child->closeInput().ignore();
  auto capture = std::make_shared<GitCapture>();
  Future<int> ended = gitEnded(readGitOutput(child, capture), readGitErrors(child, capture), child->exitCode());
  auto waiting = endedWithin(child, ended, timeout);
  const std::optional<int> exited = co_await waiting;
  if (!exited) throw RepositoryCloneException("Git took too long. Check this machine, then retry.");
  const int code = *exited;
  if (capture->overflowed) throw RepositoryCloneException("This repository has too many branches to read.");
  GitResult result;
  result.code = code;
  result.errorOutput = std::move(capture->errorOutput);
  result.output = std::move(capture->output);
  if (result.output.ends_with("\r\n")) {
    result.output.resize(result.output.size() - 2);
  } else if (result.output.ends_with('\n')) {
    result.output.pop_back();
  }
  co_return result;
}

bool validGitPath(std::string_view path) {
  const bool absolute = path.starts_with('/') || path.starts_with("\\\\") ||
                        (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                         (path[2] == '\\' || path[2] == '/'));
  return absolute && utf16Length(path) <= 4096 && !hasControlChar(path);
}

bool validGitRef(std::string_view ref) {
  if (utf16Length(ref) > 1024) return false;
  std::string_view rest;
  if (ref.starts_with("refs/heads/")) {
    rest = ref.substr(11);
  } else if (ref.starts_with("refs/remotes/")) {
    rest = ref.substr(13);
  } else {
    return false;
  }
  // Characters git refuses in a ref, and those that would make it a pattern
  // or a revision expression rather than one ref.
  if (rest.find_first_of("~^:?*[\\") != std::string_view::npos) return false;
  if (rest.find("..") != std::string_view::npos || rest.find("@{") != std::string_view::npos) return false;
  return !rest.empty() && !hasWhiteSpace(rest) && !hasControlChar(rest);
}

bool plausibleBranchName(std::string_view name) {
  const std::size_t n = utf16Length(name);
  if (n < 1 || n > 255 || name.starts_with('-')) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c == 0x7F) return false;
    if (std::string_view("~^:?*[\\").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

FolderCommandResult reserveDirectory(FileSystem& fs, const std::string& path) {
  if (fs.typeOf(path) != EntryType::None) return {1, "", "File exists: " + path};
  if (!fs.exists(parentPath(path))) return {1, "", std::string(std::strerror(ENOENT)) + ": " + path};
  std::string suffix;
  for (unsigned char b : secureRandomString(6)) {
    static constexpr char kHex[] = "0123456789abcdef";
    suffix += kHex[b >> 4];
    suffix += kHex[b & 15];
  }
  const std::string temporary = joinPath(parentPath(path), "." + baseName(path) + "-" + suffix);
  bool made = false;
  try {
    if (fs.typeOf(temporary) != EntryType::None) throw FileSystemError("Temporary folder exists", temporary, 17);
    fs.createDirectories(temporary);
    made = true;
    fs.rename(temporary, path);
    return {0, "", ""};
  } catch (const FileSystemError& e) {
    if (made) {
      try {
        fs.remove(temporary);
      } catch (const FileSystemError&) {
      }
    }
    const std::string reason = e.code() ? std::string(std::strerror(e.code())) : std::string(e.what());
    return {1, "", reason + ": " + path};
  }
}

void copyTree(const std::string& source, const std::string& destination) {
  namespace cfs = std::filesystem;
  std::error_code ec;
  const cfs::file_status from = cfs::symlink_status(source, ec);
  if (ec) throw FileSystemError("Could not read " + source, source, ec.value());
  if (cfs::is_regular_file(from)) {
    if (cfs::symlink_status(destination, ec).type() != cfs::file_type::not_found) return;
    if (!cfs::copy_file(source, destination, cfs::copy_options::none, ec) && ec) {
      throw FileSystemError("Could not copy " + source, destination, ec.value());
    }
    return;
  }
  if (!cfs::is_directory(from)) return;
  cfs::create_directories(destination, ec);
  if (ec) throw FileSystemError("Could not create " + destination, destination, ec.value());
  for (const cfs::directory_entry& entry : cfs::directory_iterator(source, ec)) {
    const std::string name = entry.path().filename().string();
    copyTree(joinPath(source, name), joinPath(destination, name));
  }
  if (ec) throw FileSystemError("Could not list " + source, source, ec.value());
}

}  // namespace corvane
