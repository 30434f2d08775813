#include "app/update/update_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/platform/ascii_text.h"
#include "app/platform/process_launcher.h"
#include "app/update/windows_install_layout.h"

namespace corvane {

namespace {

// A failure that is not of the file system: a damaged archive.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A refusal of the archive's shape, reported as it stands.
struct Refusal {
  std::string text;
};

std::vector<std::string> splitSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct ArchiveEntry {
  zip_uint64_t index = 0;
  std::string name;
  bool file = false;
  bool link = false;
  uint64_t size = 0;
};

ArchiveEntry describe(zip_t* za, zip_uint64_t i) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
    throw ArchiveError(std::string("entry ") + std::to_string(i) + ": " + zip_strerror(za));
  }
  ArchiveEntry e;
  e.index = i;
  e.name = st.name;
  e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) != 0) {
    throw ArchiveError(std::string("attributes of ") + e.name + ": " + zip_strerror(za));
  }
  const bool slash = !e.name.empty() && e.name.back() == '/';
  bool regular = !slash;
  if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_MACINTOSH) {
    const mode_t mode = static_cast<mode_t>(attributes >> 16);
    const mode_t type = mode & S_IFMT;
    e.link = type == S_IFLNK;
    if (type != 0) regular = type == S_IFREG;
  }
  // The Windows reparse point attribute marks junctions and links.
  if (attributes & 0x400u) e.link = true;
  e.file = regular && !e.link;
  return e;
}

// The whole content of a small entry (the `current` file, a link target).
std::string readSmall(zip_t* za, const ArchiveEntry& e, uint64_t limit) {
  std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(za, e.index, 0));
  if (!f) throw ArchiveError(e.name + ": " + zip_strerror(za));
  std::string out;
  char buf[4096];
  for (;;) {
    zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
    if (n < 0) throw ArchiveError(e.name + ": " + zip_file_strerror(f.get()));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) throw Refusal{"the update entry is larger than it declares: " + e.name};
  }
}

struct Output {
  ArchiveEntry entry;
  std::vector<std::string> targetSegments;  // below the attempt folder
};

std::optional<std::string> extract(zip_t* za, const std::string& attempt, const std::string& version,
                                   InstallFileSystem& fs, const UpdateArchiveLimits& limits) {
  const std::string prefix = "app/" + version + "/";
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) throw ArchiveError(zip_strerror(za));
  std::map<std::string, std::string> spellings;  // lower-case leading part -> spelling
  std::set<std::string> files, folders;          // lower-case paths
  std::vector<Output> outputs;
  std::optional<std::string> namedVersion;
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    ArchiveEntry e = describe(za, i);
    const std::string& name = e.name;
    if (name.find('\\') != std::string::npos) return "the update has a noncanonical Windows path: " + name;
    const bool folder = !e.file && !e.link && !name.empty() && name.back() == '/';
    std::string d = folder ? name.substr(0, name.size() - 1) : name;
    std::string linkTarget;
    if (e.link) linkTarget = readSmall(za, e, 4096);
    bool badSegment = name.empty() || name.front() == '/';
    const std::vector<std::string> segments = splitSegments(d);
    for (const std::string& s : segments) badSegment = badSegment || !validVersionFolder(s);
    if (badSegment || e.link || !linkTarget.empty()) {
      return "the update holds a file outside its folder or a link: " + name;
    }
    for (const std::string& s : segments) {
      if (lowerAsciiName(s) == ".started") return std::string("the update contains an inherited .started marker");
    }
    const bool top = d == "Corvane.exe" || d == "Corvane.ico" || d == "current";
    const bool appFolder = d == "app" || d == "app/" + version;
    const bool inside = d.compare(0, prefix.size(), prefix) == 0 && d.size() > prefix.size();
    if (!(top || appFolder || inside) || (appFolder && !folder) || (top && folder)) {
      return "the update holds a file outside its folder: " + name;
    }
    std::string leading;
    for (size_t k = 0; k < segments.size(); ++k) {
      leading += (k ? "/" : "") + segments[k];
      auto [it, fresh] = spellings.emplace(lowerAsciiName(leading), leading);
      if (!fresh && it->second != leading) return "the update has case-aliased paths: " + name;
    }
    const std::string lower = lowerAsciiName(d);
    if (files.count(lower) || folders.count(lower)) return "the update repeats a path: " + name;
    if (folder) {
      folders.insert(lower);
      continue;
    }
    if (!e.file) return "the update holds a non-file: " + name;
    if (e.size > limits.maxEntryBytes || total + e.size > limits.maxTotalBytes) {
      return "the update holds an entry larger than allowed: " + name;
    }
    total += e.size;
    files.insert(lower);
    if (d == "current") {
      std::string bytes = readSmall(za, e, std::min<uint64_t>(e.size, 4096));
      if (!isValidUtf8(bytes)) throw ArchiveError("current is not UTF-8");
      if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
      const size_t lf = bytes.find('\n');
      namedVersion = std::string(trimAscii(std::string_view(bytes).substr(0, lf)));
      if (lf != std::string::npos && !trimAscii(std::string_view(bytes).substr(lf + 1)).empty()) {
        return std::string("the update has more than one current line");
      }
    } else if (top) {
      outputs.push_back({e, {d + ".new"}});
    } else {
      std::vector<std::string> target{"app", version + ".staging"};
      target.insert(target.end(), segments.begin() + 2, segments.end());
      outputs.push_back({e, std::move(target)});
    }
  }
  for (const std::string& f : files) {
    auto below = files.lower_bound(f + "/");
    if (folders.count(f) || (below != files.end() && below->compare(0, f.size() + 1, f + "/") == 0)) {
      return std::string("the update has a file/directory collision");
    }
  }
  if (!files.count("current")) return std::string("the update has no current");
  if (*namedVersion != version) return "the update is for \"" + *namedVersion + "\", not " + version;
  for (const char* required : {"Corvane.exe", "Corvane.ico", "current"}) {
    if (!files.count(lowerAsciiName(required))) return std::string("the update has no ") + required;
  }
  if (!files.count(lowerAsciiName(prefix + "corvane-desktop.exe"))) return std::string("the update has no corvane-desktop.exe");
  if (!fs.ordinaryDirectory(attempt)) return std::string("the staging root is not an ordinary directory");

  std::vector<char> buf(1 << 16);
  for (const Output& out : outputs) {
    std::string path = attempt;
    for (size_t k = 0; k + 1 < out.targetSegments.size(); ++k) {
      path = joinPath(path, out.targetSegments[k]);
      auto s = fs.status(path);
      if (!s) {
        fs.createDirectory(path);
      } else if (s->type != EntryType::Directory) {
        throw FileSystemError("update output parent is not an ordinary directory", path, 0);
      }
    }
    path = joinPath(path, out.targetSegments.back());
    if (fs.existsNoFollow(path)) return "the update output already exists: " + path;
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(za, out.entry.index, 0));
    if (!f) throw ArchiveError(out.entry.name + ": " + zip_strerror(za));
    uint64_t written = 0;
    fs.createExclusiveFrom(path, [&]() -> std::optional<std::string_view> {
      zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
      if (n < 0) throw ArchiveError(out.entry.name + ": " + zip_file_strerror(f.get()));
      if (n == 0) return std::nullopt;
      written += static_cast<uint64_t>(n);
      if (written > out.entry.size) throw Refusal{"the update entry is larger than it declares: " + out.entry.name};
      return std::string_view(buf.data(), static_cast<size_t>(n));
    });
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> extractUpdate(const std::string& archivePath, const std::string& attemptFolder,
                                         const std::string& version, InstallFileSystem& fs,
                                         UpdateArchiveLimits limits) {
  try {
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      std::string text = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw ArchiveError(text);
    }
    return extract(za.get(), attemptFolder, version, fs, limits);
  } catch (const Refusal& r) {
    return r.text;
  } catch (const FileSystemError& e) {
    return std::string("could not unpack the update: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("the update is not a readable zip: ") + e.what();
  }
}

}  // namespace corvane
