// Shared pieces of the measurement tests: a measurement on the desktop with
// a production context, its clock on 2026-12-14 10:00 UTC, and a counter's
// value in a bucket.
#pragma once

#include <memory>
#include <string>

#include "app/measurement/product_measurement.h"
#include "ui/foundation/fake_loop.h"

namespace corvane::testing {

inline WallTime measurementMorning() { return std::chrono::system_clock::from_time_t(1797242400); }

inline std::unique_ptr<ProductMeasurement> makeTestMeasurement(FakeLoop& loop) {
  loop.setWall(measurementMorning());
  ProductMeasurement::Params p;
  p.context = ProductUsageContext{"1.4.2", "linux", true};
  p.autoSend = false;
  return std::make_unique<ProductMeasurement>(std::move(p));
}

inline int64_t counterIn(const ProductMeasurement& m, const std::string& key, const std::string& name) {
  for (const auto& [n, c] : m.bucket(key)) {
    if (n == name) return c;
  }
  return 0;
}

}  // namespace corvane::testing
