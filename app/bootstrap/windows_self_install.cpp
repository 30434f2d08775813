#include "app/bootstrap/windows_self_install.h"

#include <climits>
#include <cstdlib>
#include <iostream>

#include "app/core/windows_path.h"
#include "app/update/detached_process.h"
#include "app/update/windows_install_layout.h"
#include "app/update/windows_machine.h"
#include "app/update/windows_update_swap.h"

namespace corvane {

namespace {

std::vector<std::string> segmentsOf(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::string normalised(const std::string& path,
                       const std::function<std::optional<std::string>(const std::string&)>& resolve) {
  std::string p = resolve ? resolve(path).value_or(path) : path;
  if (p.rfind("\\\\?\\", 0) == 0) {
    p.erase(0, 4);
    if (lowerAsciiName(p.substr(0, 4)) == "unc\\") p = "\\\\" + p.substr(4);
  }
  const bool unc = p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
  std::vector<std::string> kept;
  const std::vector<std::string> parts = segmentsOf(p);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& s = parts[i];
    if (s.empty() && i > 0) continue;
    if (s == ".") continue;
    if (s == ".." && kept.size() > 1) {
      kept.pop_back();
      continue;
    }
    kept.push_back(s);
  }
  std::string out = unc ? "\\" : "";
  for (size_t i = 0; i < kept.size(); ++i) out += (i ? "\\" : "") + kept[i];
  while (!out.empty() && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  return lowerAsciiName(out);
}

std::optional<std::string> realPathOf(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

}  // namespace

std::optional<std::string> layoutRootOf(const std::string& exePath) {
  const std::vector<std::string> parts = segmentsOf(exePath);
  if (parts.size() < 4) return std::nullopt;
  if (lowerAsciiName(parts.back()) != "corvane-desktop.exe") return std::nullopt;
  if (lowerAsciiName(parts[parts.size() - 3]) != "app") return std::nullopt;
  // Everything before "app", with the separator that followed it.
  size_t cut = exePath.size();
  for (int k = 0; k < 3; ++k) cut = exePath.find_last_of("/\\", cut - 1);
  return exePath.substr(0, cut);
}

bool sameFolder(const std::string& a, const std::string& b,
                const std::function<std::optional<std::string>(const std::string&)>& resolve) {
  return normalised(a, resolve) == normalised(b, resolve);
}

WindowsSelfInstall::WindowsSelfInstall(WindowsSelfInstallOptions options) : options_(std::move(options)) {
  if (!options_.userProgramFiles) options_.userProgramFiles = userProgramFilesFolder;
  if (!options_.resolve) options_.resolve = realPathOf;
  if (!options_.startDetached) options_.startDetached = startDetachedProcess;
  if (!options_.cleanUp) {
    InstallFileSystem* fs = options_.fs;
    options_.cleanUp = [fs](const std::string& root) {
      auto swap = std::make_shared<WindowsUpdateSwap>(root, fs ? *fs : LocalInstallFileSystem::instance());
      auto cleaning = swap->cleanUp();
      cleaning.onComplete([swap] {});
      return cleaning;
    };
  }
}

std::optional<std::string> WindowsSelfInstall::installRoot() const {
  if (auto v = options_.environment->get("CORVANE_DESKTOP_INSTALL_ROOT"); v && !v->empty()) return *v;
  if (auto folder = options_.userProgramFiles()) return joinWindowsPath(*folder, "Corvane");
  return std::nullopt;
}

SelfInstallOutcome WindowsSelfInstall::ensureInstalled() {
  InstallFileSystem& fs = options_.fs ? *options_.fs : LocalInstallFileSystem::instance();
  try {
    auto layout = layoutRootOf(options_.executablePath);
    if (!layout) return {};
    if (!readInstallPointer(joinPath(*layout, "current"), fs)) {
      return {SelfInstallOutcome::failed,
              "This copy of Corvane has no readable current version, so it cannot install itself. Download Corvane "
              "again."};
    }
    auto root = installRoot();
    if (!root) {
      return {SelfInstallOutcome::failed,
              "Corvane could not find where Windows keeps your programs, so it is running from this folder."};
    }
    const std::string launcher = joinPath(*layout, "Corvane.exe");
    if (!fs.ordinaryFile(launcher)) {
      return {SelfInstallOutcome::failed,
              "This copy of Corvane has no Corvane.exe beside its app folder, so it cannot install itself. Download "
              "Corvane again."};
    }
    if (!sameFolder(*layout, *root, options_.resolve)) {
      try {
        options_.startDetached(launcher,
                               {"--install", "--wait-pid", std::to_string(options_.environment->processId())});
      } catch (const std::exception& e) {
        return {SelfInstallOutcome::failed,
                std::string("Corvane could not start its installer (") + e.what() + "), so it is running from this folder."};
      }
      return {SelfInstallOutcome::relaunching, ""};
    }
    auto report = [this](const std::string& error) {
      const std::string line = "WindowsSelfInstall: cleanup failed: " + error;
      if (options_.debugLine) {
        options_.debugLine(line);
      } else {
        std::cerr << line << '\n';
      }
    };
    try {
      cleaning_ = options_.cleanUp(*root);
      cleaning_.onComplete([report, f = cleaning_] {
        try {
          f.value();
        } catch (const std::exception& e) {
          report(e.what());
        }
      });
    } catch (const std::exception& e) {
      report(e.what());
    }
    return {};
  } catch (const std::exception& e) {
    return {SelfInstallOutcome::failed, std::string("Corvane could not check this copy for installation (") +
                                            e.what() + "), so it is running from this folder."};
  }
}

}  // namespace corvane
