#include "ui/services/asset_bundle.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane::ui {
namespace {

AssetBundle* replacement = nullptr;

std::filesystem::path programFolder() {
  std::error_code ec;
#ifdef _WIN32
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
  std::filesystem::path exe = n ? std::filesystem::path(std::wstring(buffer, n)) : std::filesystem::path();
#else
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
#endif
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace

bool isAssetKey(const std::string& key) {
  if (key.rfind("assets/", 0) != 0 || key.find('\\') != std::string::npos || key.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('/', start);
    if (end == std::string::npos) end = key.size();
    const std::string part = key.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string AssetBundle::loadString(const std::string& key) {
  std::vector<uint8_t> bytes = load(key);
  return std::string(bytes.begin(), bytes.end());
}

AssetBundle& AssetBundle::root() {
  if (replacement) return *replacement;
  static FileAssetBundle* program = new FileAssetBundle(programFolder().string());
  return *program;
}

void AssetBundle::setRoot(AssetBundle* bundle) { replacement = bundle; }

std::vector<uint8_t> FileAssetBundle::load(const std::string& key) {
  if (!isAssetKey(key)) throw AssetError("not an asset key: " + key);
  const std::filesystem::path file = std::filesystem::path(folder_) / key;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw AssetError("no asset " + key);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw AssetError("could not open asset " + key);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw AssetError("could not read asset " + key);
  return bytes;
}

}  // namespace corvane::ui
