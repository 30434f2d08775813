#include "app/update/windows_install_layout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <regex>

#include "app/core/secure_random.h"
#include "app/platform/ascii_text.h"
#include "app/platform/process_launcher.h"

namespace corvane {

namespace {

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// True for C0 and C1 control characters (C1 arrive as U+0080..U+009F, two
// bytes 0xC2 0x80..0x9F in UTF-8).
bool hasControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

bool reservedDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '\t')) stem.remove_suffix(1);
  const std::string up = upperAscii(stem);
  for (const char* r : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (up == r) return true;
  }
  if (up.size() < 4 || (up.compare(0, 3, "COM") != 0 && up.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view rest = std::string_view(up).substr(3);
  if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9') return true;
  // Superscript one, two and three.
  return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

// The digits of the three leading numbers, leading zeros dropped.
std::optional<std::array<std::string, 3>> leadingCore(std::string_view v) {
  std::array<std::string, 3> parts;
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= v.size() || v[i] != '.') return std::nullopt;
      ++i;
    }
    size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == start) return std::nullopt;
    std::string_view digits = v.substr(start, i - start);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    parts[static_cast<size_t>(k)] = std::string(digits);
  }
  return parts;
}

std::string stripBom(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

}  // namespace

std::string lowerAsciiName(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool validVersionFolder(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of("/\\:<>\"|?*") != std::string_view::npos || hasControlCharacter(name)) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  return !reservedDeviceName(name);
}

bool windowsPackageVersion(std::string_view version) {
  static const std::regex pattern(R"(^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z]+(\.[0-9A-Za-z]+)*)?$)");
  return std::regex_match(version.begin(), version.end(), pattern) && validVersionFolder(version);
}

bool windowsVersionGt(std::string_view a, std::string_view b) {
  auto x = leadingCore(a);
  auto y = leadingCore(b);
  if (!x || !y) return false;
  for (size_t k = 0; k < 3; ++k) {
    const std::string& p = (*x)[k];
    const std::string& q = (*y)[k];
    if (p.size() != q.size()) return p.size() > q.size();
    if (p != q) return p > q;
  }
  return false;
}

std::optional<std::string> windowsInstallRootOf(const std::string& exePath, const InstallFileSystem& fs) {
  if (lowerAsciiName(baseName(exePath)) != "corvane-desktop.exe") return std::nullopt;
  const std::string versionDir = parentPath(exePath);
  if (!validVersionFolder(baseName(versionDir))) return std::nullopt;
  const std::string appDir = parentPath(versionDir);
  if (lowerAsciiName(baseName(appDir)) != "app") return std::nullopt;
  const std::string root = parentPath(appDir);
  if (root.empty()) return std::nullopt;
  if (!fs.ordinaryDirectory(root) || !fs.ordinaryDirectory(appDir) || !fs.ordinaryDirectory(versionDir) ||
      !fs.ordinaryFile(joinPath(root, "Corvane.exe"))) {
    return std::nullopt;
  }
  return root;
}

std::optional<std::string> readInstallPointer(const std::string& path, const InstallFileSystem& fs) {
  try {
    if (!fs.ordinaryFile(path)) return std::nullopt;
    std::string bytes = fs.readFile(path);
    if (!isValidUtf8(bytes)) return std::nullopt;
    std::string text = stripBom(std::move(bytes));
    std::string first(trimAscii(std::string_view(text).substr(0, text.find('\n'))));
    if (!validVersionFolder(first)) return std::nullopt;
    return first;
  } catch (...) {
    return std::nullopt;
  }
}

void writePointer(const std::string& path, std::string_view version, InstallFileSystem& fs) {
  if (!validVersionFolder(version)) {
    throw FileSystemError("not one version folder: \"" + std::string(version) + "\"", path, 0);
  }
  writeBytesAtomically(path, std::string(version) + "\r\n", fs);
}

void writeBytesAtomically(const std::string& path, std::string_view bytes, InstallFileSystem& fs) {
  std::string temp;
  for (int attempt = 0; attempt < 8 && temp.empty(); ++attempt) {
    std::array<unsigned char, 4> r{};
    fillSecureRandom(r);
    const uint32_t n = (uint32_t{r[0]} << 24) | (uint32_t{r[1]} << 16) | (uint32_t{r[2]} << 8) | r[3];
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", n);
    std::string name = path + "." + hex + ".tmp";
    try {
      fs.createExclusive(name, bytes);
      temp = std::move(name);
    } catch (const FileSystemError&) {
      if (!fs.existsNoFollow(name)) throw;
    }
  }
  if (temp.empty()) throw FileSystemError("could not reserve a pointer temporary file", path, EEXIST);
  auto dropTemp = [&] {
    try {
      if (fs.existsNoFollow(temp)) fs.removeFile(temp);
    } catch (const FileSystemError&) {
    }
  };
  try {
    fs.rename(temp, path);
  } catch (...) {
    dropTemp();
    throw;
  }
  dropTemp();
}

void deleteTreeNoFollow(const std::string& path, InstallFileSystem& fs) {
  auto s = fs.status(path);
  if (!s) return;
  switch (s->type) {
    case EntryType::Directory:
      for (const std::string& name : fs.list(path)) deleteTreeNoFollow(joinPath(path, name), fs);
      fs.removeDirectory(path);
      return;
    case EntryType::Link:
    case EntryType::File:
      fs.removeFile(path);
      return;
    default:
      return;
  }
}

}  // namespace corvane
