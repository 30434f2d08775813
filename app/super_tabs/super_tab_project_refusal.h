// An older Swarm service refuses a "project.create" command as a
// validation error of its command type: that refusal becomes "update
// required", with a text that tells the user the draft is kept.
//
//   SuperTabCall call = superTabWithProjectRefusal(superTabHttpTransport(send));
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>

#include "app/super_tabs/super_tab_transport.h"

namespace corvane {

// The failure to report instead, or none when the original one stands.
std::optional<SuperTabFailure> superTabTooOldForProjects(const std::optional<boost::json::object>& body,
                                                         const std::string& code, const std::string& message,
                                                         int status);
// `call`, with that refusal mapped.
SuperTabCall superTabWithProjectRefusal(SuperTabCall call);

}  // namespace corvane
