// Shared pieces of the measurement tests: a measurement on the desktop with
// a production context, its clock on 2026-12-14 10:00 UTC, and a counter's
// value in a bucket; a fixture over it.
#pragma once

#include <gtest/gtest.h>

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

// A test on the desktop measurement whose account can sign in with consent.
class MeasurementTest : public ::testing::Test {
 protected:
  void SetUp() override { m = makeTestMeasurement(loop); }
  void signIn(const std::string& user = "user-1") {
    m->account(ProductAccount{this, user});
    m->savedChoice(json::object{{"enabled", true}, {"revision", 1}});
  }
  int64_t count(const std::string& key, const std::string& name) const { return counterIn(*m, key, name); }
  // Time moves on the loop's clocks together.
  void pass(Duration d) {
    loop.setWall(loop.clock().wallNow() + d);
    loop.advance(d);
  }

  FakeLoop loop;
  std::unique_ptr<ProductMeasurement> m;
};

}  // namespace corvane::testing
