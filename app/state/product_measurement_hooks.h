// What the state object hands to product measurement: measured sign-in
// flows and their end reasons. No reporting exists yet; the default
// records nothing.
//
//   auto finish = hooks.beginSignIn();
//   finish(ProductOutcome::ok);          // only the first call counts
#pragma once

#include <functional>

#include "app/state/app_status.h"

namespace corvane {

class ProductMeasurementHooks {
 public:
  virtual ~ProductMeasurementHooks() = default;
  virtual std::function<void(ProductOutcome)> beginSignIn() {
    return [](ProductOutcome) {};
  }
  virtual void signInEnded(SignInEndReason) {}
};

}  // namespace corvane
