// What each corvane of one shared desk tab is doing right now, as the
// computer that serves shared tabs tells it ("tab_activity").
//
//   TabActivityReader reader(sharedTabsRequest, viewerDevice);
//   std::vector<TabCorvaneActivity> now = co_await reader.read("desk-1");
//
// A failed read throws SharedTabsFailure. UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/foundation/future.h"

namespace corvane {

// The one failure of shared-tab operations: the daemon's code (or
// "UNAVAILABLE") and a message.
class SharedTabsFailure : public std::runtime_error {
 public:
  SharedTabsFailure(std::string error, std::string message)
      : std::runtime_error("SharedTabsFailure(" + error + "): " + message),
        error_(std::move(error)),
        message_(std::move(message)) {}
  const std::string& error() const { return error_; }
  const std::string& message() const { return message_; }

 private:
  std::string error_;
  std::string message_;
};

// "Corvane could not reach your/this computer. …"
std::string unreachableComputerText(bool viewerDevice);

enum class TabCorvaneState { working, idle, unknown };

struct TabCorvaneActivity {
  std::string machineId;
  std::string agentId;
  TabCorvaneState state = TabCorvaneState::unknown;
  std::optional<std::string> summary;
  bool away = false;

  // Nothing for a value that is not a map or lacks either id.
  static std::optional<TabCorvaneActivity> fromJson(const boost::json::value& value);
  bool operator==(const TabCorvaneActivity&) const = default;
};

class TabActivityReader {
 public:
  // One "agent_messages" request to the shared-tabs machine.
  using Request = std::function<Future<boost::json::object>(boost::json::object payload)>;

  TabActivityReader(Request request, bool viewerDevice)
      : request_(std::move(request)), viewerDevice_(viewerDevice) {}

  Future<std::vector<TabCorvaneActivity>> read(std::string tabId) const;

 private:
  Request request_;
  bool viewerDevice_;
};

}  // namespace corvane
