#include "app/core/ssh_hosts.h"

#include <algorithm>

#include "app/core/agent_git_context.h"
#include "app/core/git_runner.h"
#include "app/core/github_repository.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

// "*" any run, "?" one character, the rest itself, over the whole name.
bool globMatches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (std::size_t i = 0; i <= name.size(); ++i)
      if (globMatches(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && pattern[0] != name[0]) return false;
  return globMatches(pattern.substr(1), name.substr(1));
}

std::vector<std::string> splitWhiteSpace(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      if (!current.empty()) tokens.push_back(std::exchange(current, {}));
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

}  // namespace

Future<std::optional<std::string>> shortToolOutput(ProcessLauncher& launcher, ProcessCommand command, Duration timeout,
                                                   std::size_t outputLimit) {
  std::shared_ptr<ChildProcess> child;
  try {
    child = launcher.start(command);
  } catch (const ProcessFailure&) {
    co_return std::nullopt;
  }
  child->closeInput().ignore();
  child->stderrLines().discard();
  Future<std::string> output = readAllLines(child->stdoutLines());
  auto waiting = endedWithin(child, child->exitCode(), timeout);
  const std::optional<int> code = co_await waiting;
  if (!code) co_return std::nullopt;
  std::string text = co_await output;
  if (*code != 0 || utf16Length(text) > outputLimit) co_return std::nullopt;
  co_return text;
}

bool isGitHubHost(std::string_view host) { return host == kGitHubWebHost || host == kGitHubSshHost; }

SshHosts::SshHosts(std::optional<std::string> home, Runner runner, FileSystem& fs)
    : home_(std::move(home)), runner_(runner ? std::move(runner) : processRunner()), fs_(fs) {}

SshHosts::Runner SshHosts::processRunner(ProcessLauncher& launcher) {
  return [&launcher](std::vector<std::string> arguments) {
    return shortToolOutput(launcher, ProcessCommand{.executable = "ssh", .arguments = std::move(arguments)},
                           std::chrono::seconds(4), kLargestOutput);
  };
}

Future<std::optional<std::string>> SshHosts::resolveHost(std::string alias) const {
  if (!isSafeSshAlias(alias)) co_return std::nullopt;
  auto running = runner_({"-G", alias});
  std::optional<std::string> output = co_await running;
  if (!output) co_return std::nullopt;
  std::string_view rest = *output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.starts_with("hostname ")) co_return toLowerAscii(trimWhiteSpace(line.substr(9)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  co_return std::nullopt;
}

Future<std::vector<std::string>> SshHosts::githubAliases() const {
  std::vector<std::string> found;
  if (!home_) co_return found;
  std::vector<std::string> candidates;
  for (const std::string& name : hostNames(joinPath(joinPath(*home_, ".ssh"), "config"))) {
    if (!isSafeSshAlias(name) || name == kGitHubWebHost) continue;
    if (std::find(candidates.begin(), candidates.end(), name) != candidates.end()) continue;
    candidates.push_back(name);
    if (candidates.size() == kCandidates) break;
  }
  for (const std::string& alias : candidates) {
    if (found.size() == kGitHubAliases) break;
    auto resolving = resolveHost(alias);
    std::optional<std::string> real = co_await resolving;
    if (real && isGitHubHost(*real)) found.push_back(alias);
  }
  co_return found;
}

std::vector<std::string> SshHosts::hostNames(const std::string& file, int depth) const {
  static const TextPattern kLine("(?i)(host|include)(?:\\s*=\\s*|\\s+)(.+)");
  std::vector<std::string> names;
  std::optional<std::string> text;
  try {
    std::optional<uint64_t> size = fs_.fileSize(file);
    if (!size || *size > kLargestConfig) return names;
    text = fs_.readFile(file);
  } catch (const std::exception&) {
    return names;
  }
  if (!text || !isValidUtf8(*text)) return names;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = trimWhiteSpace(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    std::optional<TextMatch> m = kLine.match(line);
    if (!m) continue;
    const bool include = toLowerAscii(*m->group(1)) == "include";
    if (include && depth > 0) continue;
    for (std::string token : splitWhiteSpace(*m->group(2))) {
      std::erase(token, '"');
      if (token.empty()) continue;
      if (include) {
        for (const std::string& path : expandInclude(token)) {
          std::vector<std::string> more = hostNames(path, depth + 1);
          names.insert(names.end(), more.begin(), more.end());
        }
      } else if (token.find_first_of("*?!") == std::string::npos) {
        names.push_back(std::move(token));
      }
    }
  }
  return names;
}

std::vector<std::string> SshHosts::expandInclude(const std::string& token) const {
  if (!home_ && !token.starts_with('/')) return {};
  std::string path;
  if (token.starts_with("~/")) {
    path = joinPath(*home_, token.substr(2));
  } else if (token.starts_with('/')) {
    path = token;
  } else {
    path = joinPath(joinPath(*home_, ".ssh"), token);
  }
  const std::string pattern = baseName(path);
  if (pattern.find_first_of("*?") == std::string::npos) return {path};
  const std::string folder = parentPath(path);
  std::vector<std::string> kept;
  try {
    for (const std::string& name : fs_.list(folder)) {
      if (!globMatches(pattern, name)) continue;
      const std::string entry = joinPath(folder, name);
      const EntryType type = fs_.typeOf(entry);
      if (type == EntryType::File || (type == EntryType::Link && fs_.exists(entry))) kept.push_back(entry);
    }
  } catch (const std::exception&) {
    return {};
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace corvane
