#include "app/core/machine_resources.h"

#include <cmath>

#include "app/core/json_rules.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

namespace json = boost::json;
using json_rules::field;

std::optional<double> nonNegative(const json::value& v) {
  auto n = json_rules::finiteNumber(v);
  if (!n || *n < 0) return std::nullopt;
  return n;
}

std::optional<double> percentOf(const json::value& v) {
  auto n = nonNegative(v);
  if (!n || *n > 100) return std::nullopt;
  return n;
}

std::optional<std::string> deviceText(const json::value& v) {
  if (!v.is_string() || utf16Length(v.as_string()) > 120) return std::nullopt;
  return std::string(v.as_string());
}

// `part` at most `total`, `total` above 0, or neither.
void readPair(const json::value& v, const char* partKey, const char* totalKey, std::optional<double>& part,
              std::optional<double>& total) {
  auto p = nonNegative(field(v, partKey));
  auto t = nonNegative(field(v, totalKey));
  if (p && t && *t > 0 && *p <= *t) {
    part = p;
    total = t;
  }
}

std::string wholeNumber(double v) {
  const double r = std::round(v);  // half away from zero
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

}  // namespace

std::optional<MachineGpu> MachineGpu::fromJson(const json::value& v) {
  const json::value& id = field(v, "id");
  const json::value& name = field(v, "name");
  if (!id.is_string() || !name.is_string()) return std::nullopt;
  return MachineGpu{std::string(id.as_string()), std::string(name.as_string()),
                    percentOf(field(v, "utilizationPercent"))};
}

MachineResources MachineResources::fromJson(const json::value& v) {
  MachineResources r;
  r.deviceType = deviceText(field(v, "deviceType"));
  r.chip = deviceText(field(v, "chip"));
  r.os = deviceText(field(v, "os"));
  r.projectDiskFreeBytes = nonNegative(field(v, "projectDiskFreeBytes"));
  r.projectDiskTotalBytes = nonNegative(field(v, "projectDiskTotalBytes"));
  r.cpuPercent = percentOf(field(v, "cpuPercent"));
  readPair(v, "memoryUsedBytes", "memoryTotalBytes", r.memoryUsedBytes, r.memoryTotalBytes);
  readPair(v, "diskFreeBytes", "diskTotalBytes", r.diskFreeBytes, r.diskTotalBytes);
  r.gpus = json_rules::listOf(field(v, "gpus"), 32, MachineGpu::fromJson);
  return r;
}

const MachineGpu* MachineResources::busiestGpu() const {
  const MachineGpu* best = nullptr;
  for (const MachineGpu& g : gpus) {
    if (g.utilizationPercent && (!best || *g.utilizationPercent > *best->utilizationPercent)) best = &g;
  }
  return best;
}

std::string resourceBytes(double bytes) {
  if (bytes == 0) return "0 GB";
  if (bytes >= 1e9) return wholeNumber(bytes / 1e9) + " GB";
  return wholeNumber(bytes / 1e6) + " MB";
}

std::string resourcePercent(double percent) { return wholeNumber(percent) + "%"; }

}  // namespace corvane
