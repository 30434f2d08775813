// A machine's load as its daemon reports it (processor, memory, disks,
// graphics processors, device), every bad figure read as none, and the two
// formatters that show the figures.
//
//   MachineResources r = MachineResources::fromJson(reply);
//   if (r.cpuPercent) label = resourcePercent(*r.cpuPercent);   // "43%"
//   resourceBytes(1.5e9);                                        // "2 GB"
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json.hpp>

namespace corvane {

struct MachineGpu {
  std::string id{};
  std::string name{};
  std::optional<double> utilizationPercent{};  // 0 to 100

  // None unless `id` and `name` are strings.
  static std::optional<MachineGpu> fromJson(const boost::json::value& json);
  bool operator==(const MachineGpu&) const = default;
};

struct MachineResources {
  std::optional<std::string> deviceType{};
  std::optional<std::string> chip{};
  std::optional<std::string> os{};
  std::optional<double> projectDiskFreeBytes{};
  std::optional<double> projectDiskTotalBytes{};
  std::optional<double> cpuPercent{};
  // Both or neither: used at most total, total above 0.
  std::optional<double> memoryUsedBytes{};
  std::optional<double> memoryTotalBytes{};
  // Both or neither: free at most total, total above 0.
  std::optional<double> diskFreeBytes{};
  std::optional<double> diskTotalBytes{};
  std::vector<MachineGpu> gpus{};  // at most 32

  static MachineResources fromJson(const boost::json::value& json);
  // The GPU with the highest figure (the earlier on a tie), or null.
  const MachineGpu* busiestGpu() const;
  bool operator==(const MachineResources&) const = default;
};

// "0 GB" for 0; whole gigabytes (10^9) from 10^9 bytes up, else whole
// megabytes (10^6), rounded half away from zero.
std::string resourceBytes(double bytes);
// The percentage rounded half away from zero, then "%".
std::string resourcePercent(double percent);

}  // namespace corvane
