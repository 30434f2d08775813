#include "app/measurement/product_runtime_health.h"

#include <openssl/sha.h>
#include <unistd.h>

#include <boost/json.hpp>

namespace corvane {

namespace {

constexpr size_t kRecordLimit = 2048;

std::string sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string recordText(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::optional<MonoTime>& launchClock() {
  static std::optional<MonoTime> started;
  return started;
}

}  // namespace

std::optional<int64_t> processResidentSetSize() {
  try {
    auto text = LocalFileSystem::instance().readFileLimited("/proc/self/statm", 256);
    if (!text) return std::nullopt;
    size_t space = text->find(' ');
    if (space == std::string::npos) return std::nullopt;
    int64_t pages = std::stoll(text->substr(space + 1));
    return pages * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
  } catch (...) {
    return std::nullopt;
  }
}

void ProductRuntimeHealth::launched() {
  if (!launchClock()) launchClock() = Loop::current().now();
}

json::object ProductRuntimeHealth::readRecord(FileSystem& fs, const std::string& path) {
  try {
    auto text = fs.readFileLimited(path, kRecordLimit);
    if (!text) return {};
    boost::system::error_code ec;
    json::value v = json::parse(*text, ec);
    if (ec || !v.is_object()) return {};
    return v.get_object();
  } catch (...) {
    return {};
  }
}

ProductRuntimeHealth::ProductRuntimeHealth(ProductMeasurement& measurement, Params params)
    : m_(measurement), p_(std::move(params)) {
  listener_ = m_.addListener(lifetime_.guard([this] { choiceChanged(); }));
}

ProductRuntimeHealth::~ProductRuntimeHealth() { m_.removeListener(listener_); }

bool ProductRuntimeHealth::hiddenNow() const {
  if (!p_.visibility) return false;
  AppVisibility v = p_.visibility();
  return v == AppVisibility::hidden || v == AppVisibility::paused || v == AppVisibility::detached;
}

void ProductRuntimeHealth::account(std::optional<std::string> accountKey) {
  if (accountKey == accountKey_) return;
  accountKey_ = accountKey;
  std::optional<std::string> scope = accountKey ? std::optional<std::string>(sha256Hex(*accountKey)) : std::nullopt;
  if (scope == scope_) return;
  bool hadScope = scope_.has_value();
  scope_ = scope;
  readyRequested_ = false;
  stop();
  if (hadScope) save({});
  choiceChanged();
}

void ProductRuntimeHealth::choiceChanged() {
  if (scope_ && m_.healthEnabled() && m_.sharing()) {
    if (!active_ || revision_ != m_.revision()) {
      stop();
      active_ = true;
      revision_ = m_.revision();
      start(runGeneration_).ignore();
    }
    return;
  }
  stop();
  if (m_.revision() >= 0 && !m_.sharing()) save({});
}

void ProductRuntimeHealth::stop() {
  ++runGeneration_;
  active_ = false;
  sampling_.cancel();
  workspaceReady_ = nullptr;
  record_ = {};
  readyReported_ = false;
}

void ProductRuntimeHealth::ready() {
  readyRequested_ = true;
  if (!active_ || record_.empty() || readyReported_) return;
  readyReported_ = true;
  if (auto finish = std::exchange(workspaceReady_, nullptr)) finish(ProductOutcome::ok);
  if (launchClock()) m_.observedStartup(Loop::current().now() - *launchClock());
  m_.milestone("funnel_workspace_ready");
}

Future<void> ProductRuntimeHealth::start(int64_t generation) {
  json::object previous = readRecord(*p_.fs, p_.recordPath);
  std::string version = "unknown";
  if (p_.appVersion) {
    try {
      auto reading = p_.appVersion();
      version = co_await lifetime_.guard(std::move(reading));
    } catch (...) {
    }
  }
  if (!active_ || runGeneration_ != generation) co_return;
  try {
    std::string release = ProductUsageContext::releaseOf(version);
    ProductUsageContext context = m_.context().value_or(ProductUsageContext{});
    context.release = release;
    m_.setContext(context);
    auto* r = previous.if_contains("revision");
    bool sameScope = recordText(previous, "scope") == *scope_ && r && r->is_int64() && r->get_int64() == revision_;
    auto* pending = previous.if_contains("pendingUpdate");
    auto* clean = previous.if_contains("clean");
    if (sameScope && pending && pending->is_string()) {
      bool relaunched = release != "unknown" && release == pending->get_string();
      m_.begin(ProductFlow::updateRelaunch)(relaunched ? ProductOutcome::ok : ProductOutcome::unknown);
    } else if (sameScope && clean && clean->is_bool() && !clean->get_bool()) {
      m_.health("unclean_restart");
    }
    std::string previousRelease = recordText(previous, "release");
    if (freshInstall_) {
      m_.health("install_new");
    } else if (sameScope && release != "unknown" && !previousRelease.empty() && previousRelease != "unknown" &&
               previousRelease != release) {
      m_.health("install_upgrade");
    } else {
      m_.health("install_unknown");
    }
    json::object record;
    record["scope"] = *scope_;
    record["revision"] = revision_;
    record["release"] = release;
    record["clean"] = false;
    record_ = record;
    save(std::move(record));
    workspaceReady_ = m_.begin(ProductFlow::workspaceReady);
    if (readyRequested_) ready();
    sampling_ = lifetime_.startPeriodic(60s, [this](int64_t) { sampleResources(); });
    sampleResources();
  } catch (...) {
    if (runGeneration_ == generation) stop();
  }
}

void ProductRuntimeHealth::cleanExit() {
  if (!active_ || record_.empty()) return;
  record_["clean"] = true;
  save(record_);
}

void ProductRuntimeHealth::expectUpdate(const std::string& version) {
  if (!active_ || !m_.sharing()) return;
  record_["pendingUpdate"] = ProductUsageContext::releaseOf(version);
  save(record_);
}

void ProductRuntimeHealth::cancelUpdate() {
  if (!active_ || record_.empty()) return;
  record_.erase("pendingUpdate");
  save(record_);
}

void ProductRuntimeHealth::sampleResources() {
  if (!active_ || !m_.sharing() || hiddenNow() || !p_.residentSetSize) return;
  try {
    auto rss = p_.residentSetSize();
    if (!rss) return;
    if (*rss < 268435456) {
      m_.health("rss_under_256m");
    } else if (*rss >= 1073741824) {
      m_.health("rss_over_1g");
    } else {
      m_.health("rss_256m_to_1g");
    }
  } catch (...) {
  }
}

void ProductRuntimeHealth::lifecycleChanged(AppVisibility state) {
  if (state == AppVisibility::hidden || state == AppVisibility::paused || state == AppVisibility::detached) {
    hiddenSinceFrame_ = true;
  }
}

void ProductRuntimeHealth::frames(const std::vector<FrameTiming>& batch) {
  if (!active_ || record_.empty() || !m_.sharing()) return;
  if (hiddenNow()) {
    hiddenSinceFrame_ = true;
    return;
  }
  for (const auto& f : batch) {
    if (hiddenSinceFrame_) {
      hiddenSinceFrame_ = false;
      continue;
    }
    if (++frameCounter_ % 60 != 0) continue;
    int64_t ms = (f.rasterFinishUs - f.vsyncStartUs) / 1000;
    if (ms < 16) {
      m_.health("frame_under_16ms");
    } else if (ms < 50) {
      m_.health("frame_16ms_to_50ms");
    } else if (ms < 250) {
      m_.health("frame_50ms_to_250ms");
    } else {
      m_.health("frame_over_250ms");
    }
    if (ms >= 50) {
      if (f.vsyncOverheadUs >= f.buildUs && f.vsyncOverheadUs >= f.rasterUs) {
        m_.health("frame_slow_wait");
      } else if (f.buildUs >= f.rasterUs) {
        m_.health("frame_slow_build");
      } else {
        m_.health("frame_slow_raster");
      }
    }
    if (ms >= 250) m_.healthOncePerDay();
  }
}

void ProductRuntimeHealth::save(json::object record) {
  pendingSave_ = std::move(record);
  if (saving_) return;
  saving_ = true;
  drain();
}

void ProductRuntimeHealth::drain() {
  while (pendingSave_) {
    json::object record = std::move(*pendingSave_);
    pendingSave_.reset();
    try {
      if (record.empty()) {
        p_.fs->remove(p_.recordPath);
      } else {
        p_.fs->createDirectories(parentPath(p_.recordPath));
        p_.fs->replaceFile(p_.recordPath, json::serialize(record));
      }
    } catch (...) {
      // Written again with the next save.
    }
  }
  saving_ = false;
}

}  // namespace corvane
