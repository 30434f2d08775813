// A desk device's passage requests (the daemon's `dial_selection` events):
// checked, handed to the terminal pane they name and answered with the
// pane's reply, which the dispatcher sends back as `app_selection_result`.
//
//   std::optional<json::object> reply =
//       co_await answerDevicePassage(workspace, [&] { return app.inForeground(); }, machineId, payload);
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <string>

#include "ui/foundation/future.h"

namespace corvane {

class WorkspaceState;

// Whether the request is one to answer: ids of 1 to 64 letters, digits or
// hyphens, an agent id of 1 to 200 characters, the event's machine, a
// positive revision and a known operation.
bool isDevicePassageRequest(const std::string& machineId, const boost::json::object& request);

// The reply, or none for a request that fails the checks. "search" and
// "match" wait for the pane's answer; the others are answered at once.
Future<std::optional<boost::json::object>> answerDevicePassage(WorkspaceState& workspace,
                                                                std::function<bool()> inForeground,
                                                                std::string machineId, boost::json::object request);

}  // namespace corvane
