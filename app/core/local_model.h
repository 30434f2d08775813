// The local models a machine's daemon reports in its inventory, with the
// operation (download, start, stop) under way on one, and the naming rules
// every list uses.
//
//   LocalModel m = LocalModel::fromJson(item);        // throws LocalModelReadError
//   show(m.displayName(), codingNote(m));             // "Qwen3-8B · Q4_K_M"
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

// A text field of another type; the whole inventory read fails.
struct LocalModelReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct LocalModelOperation {
  std::string id;
  std::string modelId;
  std::string action;  // "download", "start", "stop"
  std::string stage;   // "checking", "downloading", "updating", "starting", "verifying", "stopping"
  std::string phase;   // "running", "done", "failed"
  std::optional<double> progress;  // 0 to 1
  std::optional<std::string> error;

  // None unless the required keys hold known values; throws
  // LocalModelReadError for an `error` that is not a text.
  static std::optional<LocalModelOperation> parse(const boost::json::value* value);
  bool active() const { return phase == "running"; }
  bool failed() const { return phase == "failed"; }
  bool started() const { return phase == "done" && action == "start"; }
  // "Downloading", "Updating engine", "Starting", "Testing", "Stopping", "Checking".
  std::string label() const;
  bool operator==(const LocalModelOperation&) const = default;
};

struct LocalModel {
  std::string id;
  std::string name;
  std::string state = "available";  // "available", "downloaded", "running"
  std::vector<std::string> servedAs;
  std::vector<std::string> servedGrids;
  std::optional<std::string> app;
  std::optional<std::string> quant;
  std::optional<double> sizeBytes;
  std::optional<double> tokensPerSecond;
  std::optional<double> requests;
  std::optional<double> windowSeconds;
  bool canStart = false;
  bool canStop = false;
  std::optional<LocalModelOperation> operation;
  std::optional<double> contextWindow;
  std::optional<double> estTokS;
  std::optional<double> paramsB;
  bool gridAsleep = false;

  // Throws LocalModelReadError for an `id`, `name`, `state` or `quant` that
  // is neither a text nor null.
  static LocalModel fromJson(const boost::json::object& o);
  bool running() const { return state == "running"; }
  bool downloaded() const { return state == "downloaded" || state == "running"; }
  bool resting() const { return running() && gridAsleep; }
  bool servedOn(const std::string& grid) const;
  // `text` is the id, the name or one of the served names, any case.
  bool answersTo(const std::string& text) const;
  // The quantisation tag from `quant`, else from the id ("Q4_K_M").
  std::optional<std::string> quantization() const;
  // The name without its tag, then " · " and the tag unless the name
  // already holds it.
  std::string displayName() const;
  bool operator==(const LocalModel&) const = default;
};

// "gemma-3-12b-it-UD-Q4_K_XL" gives "gemma-3-12b-it"; a tag at the start stays.
std::string withoutQuant(const std::string& name);
// The parameter count a name states ("qwen2.5-coder:7b" gives 7), or none.
std::optional<double> paramsFromName(const std::string& name);
// Why the model may not serve a coding agent (too small, then too slow).
std::optional<std::string> codingNote(const LocalModel& model);
// "assets/model-icons/<family>.png" for a known family, else none.
std::optional<std::string> modelMarkAsset(const std::optional<std::string>& name);

}  // namespace corvane
