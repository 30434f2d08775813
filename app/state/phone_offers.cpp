#include "app/state/phone_offers.h"

#include <algorithm>

namespace corvane {

bool includesPhone(const AccountDevices& devices) {
  return std::any_of(devices.devices.begin(), devices.devices.end(),
                     [](const AccountDevice& d) { return !d.isMachine() && !d.isSelf; });
}


}  // namespace corvane
