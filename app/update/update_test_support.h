// Shared helpers of the updater's tests: an install tree on disk, zips built
// in memory with libzip, and a file system that fails chosen operations.
#pragma once

#include <zip.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/platform/install_file_system.h"

namespace corvane::update_test {

inline void writeText(const std::string& path, const std::string& text) {
  LocalFileSystem::instance().writeFile(path, text);
}

inline std::string readText(const std::string& path) {
  return LocalFileSystem::instance().readFile(path).value_or("<missing>");
}

// root/Corvane.exe, Corvane.ico, current -> `version`, app/<version>/corvane-desktop.exe.
inline void makeInstall(const std::string& root, const std::string& version) {
  auto& fs = LocalFileSystem::instance();
  fs.createDirectories(root + "/app/" + version);
  writeText(root + "/Corvane.exe", "launcher-old");
  writeText(root + "/Corvane.ico", "icon-old");
  writeText(root + "/current", version + "\r\n");
  writeText(root + "/app/" + version + "/corvane-desktop.exe", "desktop-" + version);
}

struct ZipEntry {
  std::string name;
  std::string data;
  bool directory = false;
  // A symbolic link (its target is `data`), marked in the Unix mode bits.
  bool link = false;
};

// The archive's bytes, entries in the order given.
inline std::string buildZip(const std::vector<ZipEntry>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!src) throw std::runtime_error("zip source");
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip open");
  for (const ZipEntry& e : entries) {
    zip_int64_t idx;
    if (e.directory) {
      // libzip adds the slash itself; build names that already carry it
      // through a file entry of length zero marked as a folder.
      std::string n = e.name;
      if (!n.empty() && n.back() == '/') n.pop_back();
      idx = zip_dir_add(za, n.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* data = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (idx < 0) zip_source_free(data);
    }
    if (idx < 0) throw std::runtime_error(std::string("zip add ") + e.name + ": " + zip_strerror(za));
    if (e.link) {
      const zip_uint32_t mode = 0120777u << 16;
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, mode);
    }
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip close");
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

// The entries of a good archive for `version`.
inline std::vector<ZipEntry> goodArchive(const std::string& version) {
  return {{"Corvane.exe", "launcher-" + version},
          {"Corvane.ico", "icon-" + version},
          {"current", version + "\r\n"},
          {"app/", "", true},
          {"app/" + version + "/", "", true},
          {"app/" + version + "/corvane-desktop.exe", "desktop-" + version},
          {"app/" + version + "/data/app.so", "code"}};
}

// The local file system with a hook before chosen operations: the hook may
// throw to make that call fail.
class HookedInstallFileSystem : public LocalInstallFileSystem {
 public:
  std::function<void(const std::string& op, const std::string& path)> before;

  void createExclusiveFrom(const std::string& path,
                           const std::function<std::optional<std::string_view>()>& next) override {
    hook("createExclusive", path);
    LocalInstallFileSystem::createExclusiveFrom(path, next);
  }
  void rename(const std::string& from, const std::string& to) override {
    hook("rename", to);
    LocalInstallFileSystem::rename(from, to);
  }
  void renameNoReplace(const std::string& from, const std::string& to) override {
    hook("renameNoReplace", to);
    LocalInstallFileSystem::renameNoReplace(from, to);
  }
  void removeFile(const std::string& path) override {
    hook("removeFile", path);
    LocalInstallFileSystem::removeFile(path);
  }

 private:
  void hook(const std::string& op, const std::string& path) {
    if (before) before(op, path);
  }
};

inline FileSystemError injected(const std::string& path) { return FileSystemError("injected failure", path, 5); }

}  // namespace corvane::update_test

namespace corvane::update_test {

// A stand-in for a program such as powershell: a shell script at `path`
// that records its arguments (`path`.args) and CORVANE_* variables
// (`path`.env; the test runner's own CORVANE_UNDER_TEST left out), prints `out` and `err`, and exits with `code`.
inline void writeFakeProgram(const std::string& path, const std::string& out, const std::string& err, int code) {
  writeText(path + ".out", out);
  writeText(path + ".err", err);
  writeText(path,
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > \"$0.args\"\n"
            "env | grep '^CORVANE_' | grep -v '^CORVANE_UNDER_TEST=' | sort > \"$0.env\"\n"
            "cat \"$0.out\"\n"
            "cat \"$0.err\" >&2\n"
            "exit " + std::to_string(code) + "\n");
  LocalFileSystem::instance().setMode(path, 0700);
}

}  // namespace corvane::update_test
