#include "app/super_tabs/swarm_view_files.h"

#include <boost/json.hpp>

#include <set>
#include <typeinfo>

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

SwarmViewFiles::SwarmViewFiles(std::string folder, StoreSeams seams, CorvaneFileStore* mainStore)
    : folder_(std::move(folder)), seams_(seams), small_(folder_, seams), main_(mainStore) {}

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

void SwarmViewFiles::removeTemporaryFiles() {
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

Future<void> SwarmViewFiles::movedOut() {
  if (!moveOut_) moveOut_ = runMoveOut();
  return *moveOut_;
}

Future<void> SwarmViewFiles::runMoveOut() {
  removeTemporaryFiles();
  try {
    Future<void> small = moveFrom(small_, false);
    co_await small;
    if (main_) {
      Future<void> fromMain = moveFrom(*main_, true);
      co_await fromMain;
    }
  } catch (const std::exception& e) {
    appLog().warn("swarm", std::string("saved views not moved out yet: ") + typeid(e).name());
  }
}

Future<void> SwarmViewFiles::moveFrom(CorvaneFileStore& source, bool fromMain) {
  static constexpr std::string_view kIndexPrefix = "super_tab.views.";
  static constexpr std::string_view kOwnerKey = "super_tab.saved_by";
  Future<std::vector<std::string>> listing = source.keys();
  std::vector<std::string> all = co_await listing;
  std::vector<std::string> taken;
  for (const auto& key : all) {
    if (isViewKey(key)) taken.push_back(key);
  }
  size_t views = taken.size();
  if (fromMain) {
    for (const auto& key : all) {
      if (key.starts_with(kIndexPrefix) || key == kOwnerKey) taken.push_back(key);
    }
  }
  if (taken.empty()) co_return;
  Future<StoredValues> reading = source.readMany(taken);
  StoredValues values = co_await reading;
  Future<std::optional<std::string>> ownerRead = small_.read(std::string(kOwnerKey));
  std::optional<std::string> owner = co_await ownerRead;
  if (!owner) owner = values.get(kOwnerKey);
  std::optional<std::string> index;
  if (owner) {
    std::string indexKey = std::string(kIndexPrefix) + *owner;
    Future<std::optional<std::string>> indexRead = small_.read(indexKey);
    index = co_await indexRead;
    if (!index) index = values.get(indexKey);
  }
  std::set<std::string> kept;
  if (owner && index) {
    boost::json::error_code ec;
    boost::json::value list = boost::json::parse(*index, ec);
    if (!ec && list.is_array()) {
      for (const auto& tab : list.get_array()) {
        if (tab.is_string()) kept.insert(std::string(kViewPrefix) + *owner + "." + std::string(tab.get_string()));
      }
    }
  }
  for (size_t i = 0; i < views; ++i) {
    const std::string& key = taken[i];
    std::optional<std::string> value = values.get(key);
    if (!value || !kept.count(key)) continue;
    Future<std::optional<std::string>> existing = readFile(key);
    std::optional<std::string> file = co_await existing;
    if (file && !file->empty()) continue;
    Future<void> written = writeFile(key, *value);
    co_await written;
    Future<std::optional<std::string>> back = readFile(key);
    std::optional<std::string> readBack = co_await back;
    if (readBack != value) throw FileSystemError("saved view not written", folder_, 0);
  }
  if (fromMain && owner) {
    Future<std::optional<std::string>> hasOwner = small_.read(std::string(kOwnerKey));
    if (!(co_await hasOwner)) {
      Future<void> w = small_.write(std::string(kOwnerKey), *owner);
      co_await w;
    }
    if (index) {
      std::string indexKey = std::string(kIndexPrefix) + *owner;
      Future<std::optional<std::string>> hasIndex = small_.read(indexKey);
      if (!(co_await hasIndex)) {
        Future<void> w = small_.write(indexKey, *index);
        co_await w;
      }
    }
  }
  for (const auto& key : taken) {
    Future<void> gone = source.deleteKey(key);
    co_await gone;
  }
}

Future<std::optional<std::string>> SwarmViewFiles::readFile(std::string key) {
  FileSnapshotStore file(snapshotNameOf(key), {folder_, true, seams_});
  return file.read();
}

Future<void> SwarmViewFiles::writeFile(std::string key, std::string value) {
  // Written whole: a temporary file, then one rename.
  seams_.fileSystem->createDirectories(folder_);
  FileSnapshotStore file(snapshotNameOf(key), {folder_, true, seams_});
  return file.write(std::move(value));
}

Future<std::optional<std::string>> SwarmViewFiles::read(std::string key) {
  Future<void> ready = movedOut();
  co_await ready;
  Future<std::optional<std::string>> got = isViewKey(key) ? readFile(std::move(key)) : small_.read(std::move(key));
  co_return co_await got;
}

Future<void> SwarmViewFiles::write(std::string key, std::string value) {
  Future<void> ready = movedOut();
  co_await ready;
  Future<void> done = isViewKey(key) ? writeFile(std::move(key), std::move(value))
                                     : small_.write(std::move(key), std::move(value));
  co_await done;
}

Future<void> SwarmViewFiles::deleteKey(std::string key) {
  Future<void> ready = movedOut();
  co_await ready;
  if (!isViewKey(key)) {
    Future<void> done = small_.deleteKey(std::move(key));
    co_await done;
    co_return;
  }
  try {
    seams_.fileSystem->remove(folder_ + "/" + fileNameOf(key));
  } catch (const std::exception& e) {
    appLog().warn("swarm", std::string("a saved view in swarm-views was not deleted: ") + e.what());
  }
}

Future<void> SwarmViewFiles::sweepAccount(std::string accountId) {
  Future<void> ready = movedOut();
  co_await ready;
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
}

}  // namespace corvane
