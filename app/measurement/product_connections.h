// Connection attempts of the account's machines as measured flows: an
// attempt the application makes by itself is "connect_auto", one the user
// starts "connect_user"; a refusal's reason is counted with a failed one.
//
//   ProductConnections c(measurement);
//   c.status("m1", /*connected*/ false, /*connecting*/ true, std::nullopt, /*quiet*/ false);
//   auto finish = c.manual("m1");  finish(ProductOutcome::ok);
//
// UI loop only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/measurement/product_measurement.h"

namespace corvane {

class ProductConnections {
 public:
  explicit ProductConnections(ProductMeasurement& measurement);
  ~ProductConnections();

  // `failureMeasure` is a connect error's measure key ("connect_error_offline").
  void status(const std::string& machineId, bool connected, bool connecting,
              std::optional<std::string> failureMeasure, bool quiet);
  ProductMeasurement::Finisher manual(const std::string& machineId);
  void refused(const std::string& machineId, const std::string& measure);
  void clear();

 private:
  void choiceChanged();

  ProductMeasurement& m_;
  std::map<std::string, ProductMeasurement::Finisher> automatic_;
  std::map<std::string, std::shared_ptr<int>> manual_;
  std::map<std::string, std::string> reasons_;
  int64_t generation_ = -1;
  ListenerId listener_ = 0;
};

}  // namespace corvane
