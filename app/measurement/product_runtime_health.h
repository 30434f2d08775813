// How the desktop client runs for an account that shares usage: whether the
// last run ended cleanly, whether this run follows an install or an upgrade,
// how smooth frames are (one in 60 measured) and how much memory the process
// holds (sampled every 60 s). The current run's record is kept in
// product-health-state.json so that the next launch can tell how it ended.
//
//   ProductRuntimeHealth health(measurement, {.recordPath = dir + "/product-health-state.json"});
//   health.account("prod:user-1");
//   health.cleanExit();
//
// UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/measurement/product_measurement.h"
#include "app/platform/file_system.h"
#include "ui/foundation/lifetime.h"

namespace corvane {

// The resident set size of this process in bytes, or none.
std::optional<int64_t> processResidentSetSize();

// One frame's timings, in microseconds from a common origin.
struct FrameTiming {
  int64_t vsyncStartUs = 0;
  int64_t rasterFinishUs = 0;
  int64_t vsyncOverheadUs = 0;
  int64_t buildUs = 0;
  int64_t rasterUs = 0;
};

enum class AppVisibility { resumed, inactive, hidden, paused, detached };

class ProductRuntimeHealth {
 public:
  struct Params {
    std::string recordPath;
    FileSystem* fs = &LocalFileSystem::instance();
    std::function<Future<std::string>()> appVersion;
    // The process's resident set size in bytes; none when unreadable.
    std::function<std::optional<int64_t>()> residentSetSize;
    std::function<AppVisibility()> visibility;
  };

  ProductRuntimeHealth(ProductMeasurement& measurement, Params params);
  ~ProductRuntimeHealth();

  // Starts the process's launch clock unless it runs; first thing at start-up.
  static void launched();

  void account(std::optional<std::string> accountKey);
  // The workspace is usable (any machine connected); remembered until
  // measurement starts.
  void ready();
  void cleanExit();
  void expectUpdate(const std::string& version);
  void cancelUpdate();
  void sampleResources();
  void frames(const std::vector<FrameTiming>& batch);
  void lifecycleChanged(AppVisibility state);
  // Set when the environment check of a new installation found steps to do.
  void markFreshInstall() { freshInstall_ = true; }

  bool active() const { return active_; }
  const json::object& record() const { return record_; }

  // The record in the file: empty for a missing, unreadable, oversized
  // (over 2048 bytes) or malformed one.
  static json::object readRecord(FileSystem& fs, const std::string& path);

 private:
  void choiceChanged();
  void stop();
  Future<void> start(int64_t generation);
  void save(json::object record);
  void drain();
  bool hiddenNow() const;

  ProductMeasurement& m_;
  Params p_;
  std::optional<std::string> accountKey_;
  std::optional<std::string> scope_;
  int64_t runGeneration_ = 0;
  int64_t revision_ = -1;
  int64_t frameCounter_ = 0;
  bool active_ = false;
  bool hiddenSinceFrame_ = false;
  bool freshInstall_ = false;
  bool readyRequested_ = false;
  bool readyReported_ = false;
  ProductMeasurement::Finisher workspaceReady_;
  Timer sampling_;
  json::object record_;
  std::optional<json::object> pendingSave_;
  bool saving_ = false;
  ListenerId listener_ = 0;
  Lifetime lifetime_;
};

}  // namespace corvane
