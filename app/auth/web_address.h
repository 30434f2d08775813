// Whether an address may be handed to the system's browser: only http and
// https addresses with a host. Sign-in links from the tool or the daemon are
// checked with it before they are opened.
#pragma once

#include <string_view>

namespace corvane {

bool isOpenableWebAddress(std::string_view url);

}  // namespace corvane
