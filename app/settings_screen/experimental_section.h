// The settings screen's experimental page: the account's experiment
// switches, then the product usage sharing setting.
//
//   make<ExperimentalSection>({.features = &store, .app = &app})
#pragma once

#include <functional>
#include <optional>

#include <boost/json.hpp>

#include "app/settings/experimental_features_store.h"
#include "app/state/app_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

// The features the page lists: built for this program, and one of the two
// offered to try.
std::vector<ExperimentalFeature> listedExperimentalFeatures();

class ExperimentalSection final : public ui::StatefulView {
 public:
  struct Args {
    ExperimentalFeaturesStore* features = nullptr;
    AppNotifier* app = nullptr;
    ui::Key key{};
  };
  explicit ExperimentalSection(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Signed out: the set-up screen's choice; signed in: the account's.
class ProductUsageSetting final : public ui::StatefulView {
 public:
  struct Args {
    AppNotifier* app = nullptr;
    ui::Key key{};
  };
  explicit ProductUsageSetting(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

using ProductUsageRead = std::function<Future<boost::json::object>(std::optional<bool> enabled)>;

// The account's sharing choice, read once when shown.
class ProductUsagePreference final : public ui::StatefulView {
 public:
  struct Args {
    ProductUsageRead read{};
    ui::Key key{};
  };
  explicit ProductUsagePreference(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
