// The seam to the desktop updater (app/update/desktop_updater.h) and the
// version order the state object offers updates by.
#pragma once

#include <string>

#include "app/update/desktop_updater.h"

namespace corvane {

// Versions of three dotted numbers, compared part by part.
bool updateVersionGreater(const std::string& a, const std::string& b);

}  // namespace corvane
