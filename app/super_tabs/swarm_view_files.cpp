#include "app/super_tabs/swarm_view_files.h"

#include "app/logging/app_log.h"
#include "app/super_tabs/file_snapshot_store.h"

namespace corvane {

std::string superTabBase64Url(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint32_t(byte(i)) << 16) | (uint32_t(byte(i + 1)) << 8) | byte(i + 2);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (bytes.size() - i == 1) {
    uint32_t n = uint32_t(byte(i)) << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    uint32_t n = (uint32_t(byte(i)) << 16) | (uint32_t(byte(i + 1)) << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
  }
  return out;
}

namespace {

bool isViewKey(std::string_view key) { return key.starts_with(SwarmViewFiles::kViewPrefix); }

std::string accountPrefix(std::string_view accountId) { return "view." + superTabBase64Url(accountId) + "."; }

}  // namespace

SwarmViewFiles::SwarmViewFiles(std::string folder, StoreSeams seams)
    : folder_(std::move(folder)), seams_(seams), small_(folder_, seams) {}

std::string SwarmViewFiles::snapshotNameOf(std::string_view viewKey) const {
  std::string name = fileNameOf(viewKey);
  return name.substr(0, name.size() - 5);  // FileSnapshotStore adds ".json"
}

std::string SwarmViewFiles::fileNameOf(std::string_view viewKey) {
  std::string_view rest = viewKey.substr(kViewPrefix.size());
  size_t dot = rest.find('.');
  std::string_view account = rest.substr(0, dot);
  std::string_view tab = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return accountPrefix(account) + superTabBase64Url(tab) + ".json";
}

void SwarmViewFiles::moveOut() {
  if (movedOut_) return;
  movedOut_ = true;
  FileSystem& fs = *seams_.fileSystem;
  for (const std::string& name : fs.list(folder_)) {
    if (!name.starts_with("view.") || !name.ends_with(".tmp")) continue;
    try {
      fs.remove(folder_ + "/" + name);
    } catch (const std::exception& e) {
      appLog().warn("swarm", std::string("a saved view in swarm-views was not deleted: ") + e.what());
    }
  }
}

Future<std::optional<std::string>> SwarmViewFiles::read(std::string key) {
  moveOut();
  if (!isViewKey(key)) return small_.read(std::move(key));
  FileSnapshotStore file(snapshotNameOf(key), {folder_, true, seams_});
  return file.read();
}

Future<void> SwarmViewFiles::write(std::string key, std::string value) {
  moveOut();
  if (!isViewKey(key)) return small_.write(std::move(key), std::move(value));
  // Written whole: a temporary file, then one rename.
  FileSystem& fs = *seams_.fileSystem;
  fs.createDirectories(folder_);
  FileSnapshotStore file(snapshotNameOf(key), {folder_, true, seams_});
  return file.write(std::move(value));
}

Future<void> SwarmViewFiles::deleteKey(std::string key) {
  moveOut();
  if (!isViewKey(key)) return small_.deleteKey(std::move(key));
  try {
    seams_.fileSystem->remove(folder_ + "/" + fileNameOf(key));
  } catch (const std::exception& e) {
    appLog().warn("swarm", std::string("a saved view in swarm-views was not deleted: ") + e.what());
  }
  return readyVoid();
}

Future<void> SwarmViewFiles::sweepAccount(std::string accountId) {
  moveOut();
  std::string prefix = accountPrefix(accountId);
  FileSystem& fs = *seams_.fileSystem;
  for (const std::string& name : fs.list(folder_)) {
    if (!name.starts_with(prefix)) continue;
    try {
      fs.remove(folder_ + "/" + name);
    } catch (const std::exception& e) {
      appLog().warn("swarm", std::string("a saved view in swarm-views was not deleted: ") + e.what());
    }
  }
  return readyVoid();
}

}  // namespace corvane
