// The switch with which a user who is not signed in shares set-up usage
// counts or not (the measurement's signed-out choice). It can be turned once
// the saved choice is known and while no save runs; a save that fails
// offers "Retry saving".
//
//   make<SetupUsageChoice>({.measurement = app.productMeasurement()})
#pragma once

#include "app/measurement/product_measurement.h"
#include "ui/widgets/framework.h"

namespace corvane {

class SetupUsageChoice final : public ui::StatefulView {
 public:
  struct Args {
    ProductMeasurement* measurement = nullptr;
    ui::Key key{};
  };
  explicit SetupUsageChoice(Args a) : StatefulView(a.key), a_(a) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

inline constexpr char kSetupUsageTitle[] = "Share product usage data";
inline constexpr char kSetupUsageSaveFailed[] = "Couldn’t save this setting for the next launch.";

}  // namespace corvane
