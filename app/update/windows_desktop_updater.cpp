#include "app/update/windows_desktop_updater.h"

#include <openssl/evp.h>

#include <cstdio>
#include <iostream>
#include <regex>

#include "app/http/url.h"
#include "app/platform/ascii_text.h"
#include "app/platform/environment.h"
#include "app/update/windows_install_layout.h"
#include "app/update/windows_update_signature.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr auto kCheckPeriod = std::chrono::seconds(300);

std::optional<std::array<int64_t, 3>> leadingNumbers(const std::string& v) {
  static const std::regex core(R"(^(\d+)\.(\d+)\.(\d+))");
  std::smatch m;
  if (!std::regex_search(v, m, core)) return std::nullopt;
  std::array<int64_t, 3> out{};
  try {
    for (size_t i = 0; i < 3; ++i) out[i] = std::stoll(m[i + 1].str());
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
  return out;
}

std::optional<UpdateInfo> usableEntry(const json::value* v) {
  if (!v || !v->is_object()) return std::nullopt;
  const json::object& o = v->as_object();
  const json::value* version = o.if_contains("version");
  const json::value* url = o.if_contains("url");
  const json::value* sha = o.if_contains("sha256");
  const json::value* size = o.if_contains("size");
  if (!version || !version->is_string() || !url || !url->is_string() || !sha || !sha->is_string() || !size) {
    return std::nullopt;
  }
  if (!size->is_int64() && !size->is_uint64()) return std::nullopt;
  UpdateInfo info{std::string(version->as_string()), std::string(url->as_string()), std::string(sha->as_string()),
                  size->is_int64() ? size->as_int64() : static_cast<int64_t>(size->as_uint64())};
  if (!leadingNumbers(info.version) || !windowsPackageVersion(info.version)) return std::nullopt;
  return info;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  return toLowerHex(std::string_view(reinterpret_cast<const char*>(digest), n));
}

}  // namespace

std::string desktopUpdateMetadataUrl() {
  return "https://storage.corvane.dev/downloads/corvane/desktop/metadata.json";
}

bool semverGt(const std::string& a, const std::string& b) {
  auto x = leadingNumbers(a);
  auto y = leadingNumbers(b);
  if (!x || !y) return false;
  return *x > *y;
}

std::optional<UpdateInfo> newestUpdateEntry(const json::value& metadata, const std::string& architecture) {
  if (!metadata.is_object()) return std::nullopt;
  const json::object& o = metadata.as_object();
  std::vector<const char*> keys;
  if (architecture == "arm64") keys.push_back("desktop-windows-arm64");
  keys.push_back("desktop-windows-x64");
  std::optional<UpdateInfo> kept;
  for (const char* key : keys) {
    auto entry = usableEntry(o.if_contains(key));
    if (entry && (!kept || semverGt(entry->version, kept->version))) kept = entry;
  }
  return kept;
}

bool trustedUpdateAddress(const std::string& url) {
  try {
    Url u = Url::parse(url);
    if (u.host.empty()) return false;
    if (u.scheme == "https") return true;
    return u.scheme == "http" && u.isLoopbackHost();
  } catch (const std::exception&) {
    return false;
  }
}

WindowsDesktopUpdater::WindowsDesktopUpdater(WindowsDesktopUpdaterOptions options)
    : options_(std::move(options)),
      fs_(options_.fs ? *options_.fs : LocalInstallFileSystem::instance()),
      http_(options_.transport) {
  if (!options_.checkSignature) {
    options_.checkSignature = [](std::string running, std::string folder, std::string launcher, std::string version) {
      WindowsSignatureRunner runner;
      runner.environment = Environment::process().all();
      return verifyWindowsUpdate(std::move(runner), std::move(running), std::move(folder), std::move(launcher),
                                 std::move(version));
    };
  }
}

void WindowsDesktopUpdater::debug(const std::string& line) const {
  if (options_.debugLine) {
    options_.debugLine(line);
  } else {
    std::cerr << line << '\n';
  }
}

void WindowsDesktopUpdater::deleteFolder(const std::string& path) const {
  try {
    deleteTreeNoFollow(path, fs_);
  } catch (const FileSystemError&) {
  }
}

std::optional<std::string> WindowsDesktopUpdater::currentBundlePath() const {
  if (options_.runningExecutable.empty()) return std::nullopt;
  return windowsInstallRootOf(options_.runningExecutable, fs_);
}

Future<DesktopUpdateCheck> WindowsDesktopUpdater::check() {
  if (inFlight_) return *inFlight_;
  Future<DesktopUpdateCheck> running = runCheck();
  if (running.isComplete()) return running;
  inFlight_ = running;
  running.onComplete([this] { inFlight_.reset(); });
  return running;
}

Future<DesktopUpdateCheck> WindowsDesktopUpdater::runCheck() {
  static const DesktopUpdateCheck failed{DesktopUpdateCheckStatus::failed, std::nullopt};
  try {
    if (!leadingNumbers(options_.runningVersion)) co_return failed;
    HttpRequest request;
    request.url = options_.metadataUrl;
    request.connectTimeout = std::chrono::seconds(10);
    request.receiveTimeout = std::chrono::seconds(30);
    auto fetching = http_.send(std::move(request));
    HttpResponse response = co_await fetching;
    json::value metadata = json::parse(response.body);
    if (!metadata.is_object()) throw std::runtime_error("the metadata is not a JSON object");
    auto entry = newestUpdateEntry(metadata, options_.architecture);
    if (!entry) co_return failed;
    if (semverGt(entry->version, options_.runningVersion)) {
      co_return DesktopUpdateCheck{DesktopUpdateCheckStatus::available, entry};
    }
    co_return DesktopUpdateCheck{DesktopUpdateCheckStatus::upToDate, std::nullopt};
  } catch (const std::exception& e) {
    debug(std::string("DesktopUpdater.check: ") + e.what());
  }
  co_return failed;
}

Timer WindowsDesktopUpdater::startChecking(std::function<void(DesktopUpdateCheck)> onResult) {
  // Lives as long as the timer's function: a result arriving after the
  // timer was cancelled finds it gone and is dropped.
  struct Ticks {
    std::function<void(DesktopUpdateCheck)> onResult;
    bool busy = false;
  };
  auto ticks = std::make_shared<Ticks>(Ticks{std::move(onResult)});
  std::weak_ptr<Ticks> weak = ticks;
  auto tick = [this, weak] {
    auto t = weak.lock();
    if (!t || t->busy) return;
    t->busy = true;
    Future<DesktopUpdateCheck> checking = check();
    checking.onComplete([weak, checking] {
      auto live = weak.lock();
      if (!live) return;
      live->busy = false;
      if (!checking.hasError()) live->onResult(checking.value());
    });
  };
  Timer timer = Loop::current().startPeriodic(kCheckPeriod, [ticks, tick](int64_t) { tick(); });
  tick();
  return timer;
}

Future<std::optional<StagedUpdate>> WindowsDesktopUpdater::downloadAndStage(
    UpdateInfo info, std::function<void(int64_t received, int64_t total)> onProgress) {
  if (!windowsPackageVersion(info.version)) co_return std::nullopt;
  std::optional<std::string> folder;
  try {
    if (!trustedUpdateAddress(info.url) || info.size <= 0) {
      debug("DesktopUpdater: refusing the download address for " + info.version);
      co_return std::nullopt;
    }
    HttpRequest request;
    request.url = info.url;
    request.connectTimeout = std::chrono::seconds(10);
    request.receiveTimeout = std::chrono::seconds(30);
    // Cut off as soon as more than the metadata's size arrives or is announced.
    request.maxBodyBytes = static_cast<uint64_t>(info.size);
    const int64_t total = info.size;
    request.onReceiveProgress = [onProgress, total](int64_t received) {
      if (onProgress) onProgress(received, total);
    };
    auto fetching = http_.send(std::move(request));
    HttpResponse response = co_await fetching;
    auto bytes = std::make_shared<std::string>(std::move(response.body));
    if (bytes->empty() || static_cast<int64_t>(bytes->size()) != info.size) {
      debug("DesktopUpdater: unexpected download size for " + info.version);
      co_return std::nullopt;
    }
    auto hashing = runInBackground([bytes] { return sha256Hex(*bytes); });
    const std::string digest = co_await hashing;
    if (digest != info.sha256) {
      debug("DesktopUpdater: sha256 mismatch for " + info.version + " \u2014 discarding download");
      co_return std::nullopt;
    }
    folder = fs_.createTempDirectory(options_.temporaryFolder, "corvane-update-");
    auto root = currentBundlePath();
    if (!root) {
      deleteFolder(*folder);
      co_return std::nullopt;
    }
    const std::string archive = joinPath(*folder, "corvane-desktop-" + info.version + ".zip");
    fs_.createExclusive(archive, *bytes);
    bytes->clear();
    auto swap = std::make_shared<WindowsUpdateSwap>(*root, fs_, options_.swapOperations);
    auto staging = swap->stage(info.version, archive);
    std::optional<std::string> error = co_await staging;
    if (error) {
      debug("DesktopUpdater: Windows staging failed: " + *error);
      deleteFolder(*folder);
      co_return std::nullopt;
    }
    std::exception_ptr refused;
    try {
      auto checking = options_.checkSignature(options_.runningExecutable, *swap->stagedFolder(),
                                              *swap->stagedLauncher(), info.version);
      co_await checking;
    } catch (const UpdateRefused&) {
      refused = std::current_exception();
    }
    if (refused) {
      auto discarding = swap->discardStaged();
      co_await discarding;
      deleteFolder(*folder);
      std::rethrow_exception(refused);
    }
    co_return StagedUpdate{info, *folder, *root, swap};
  } catch (const UpdateRefused&) {
    throw;
  } catch (const std::exception& e) {
    debug(std::string("DesktopUpdater.downloadAndStage: ") + e.what());
  }
  if (folder) deleteFolder(*folder);
  co_return std::nullopt;
}

Future<bool> WindowsDesktopUpdater::applyStaged(StagedUpdate staged, int64_t processId) {
  std::shared_ptr<WindowsUpdateSwap> swap = staged.swap;
  if (!swap || swap->installRoot() != staged.installRoot || !windowsPackageVersion(staged.info.version)) {
    co_return false;
  }
  std::optional<std::string> error = swap->commit(staged.info.version);
  deleteFolder(staged.folder);
  if (!error) {
    std::string startError;
    try {
      auto relaunching = swap->relaunch(processId);
      co_await relaunching;
      co_return true;
    } catch (const std::exception& e) {
      startError = e.what();
    }
    throw WindowsPartialUpdateException(
        "The new Corvane files were installed, but the launcher could not start: " + startError,
        swap->launcherNeedsRepair(), false);
  }
  debug("DesktopUpdater: Windows swap failed: " + *error);
  if (swap->installChanged()) throw WindowsPartialUpdateException(*error, swap->launcherNeedsRepair(), true);
  auto discarding = swap->discardStaged();
  co_await discarding;
  co_return false;
}

}  // namespace corvane
