// Shared objects created on first use and kept by the nearest StateScope
// (the root of the application holds one), with per-scope overrides.
//
//   inline const SharedObject<AppNotifier> appNotifierObject{
//       [](StateScopeContainer&) { return std::make_shared<AppNotifier>(); }};
//   AppNotifier& app = StateScope::read(context, appNotifierObject);
//   make<StateScope>({.overrides = {overrideWith(appNotifierObject, fake)}, .child = root})
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/widgets/framework.h"

namespace corvane::ui {

class StateScopeContainer;

template <class T>
struct SharedObject {
  std::function<std::shared_ptr<T>(StateScopeContainer&)> create;
};

struct StateOverride {
  const void* object;
  std::shared_ptr<void> value{};
};

template <class T>
StateOverride overrideWith(const SharedObject<T>& object, std::shared_ptr<T> value) {
  return {&object, std::move(value)};
}

// The objects of one scope. Objects that are ChangeNotifiers and were made
// here (not overrides) are disposed with the scope, newest first.
class StateScopeContainer {
 public:
  explicit StateScopeContainer(std::vector<StateOverride> overrides, StateScopeContainer* parent = nullptr);
  StateScopeContainer(const StateScopeContainer&) = delete;
  StateScopeContainer& operator=(const StateScopeContainer&) = delete;
  ~StateScopeContainer();

  template <class T>
  T& get(const SharedObject<T>& object) {
    return *static_cast<T*>(obtain(&object, [&]() -> Made {
      std::shared_ptr<T> v = object.create(*this);
      ChangeNotifier* n = nullptr;
      if constexpr (std::is_base_of_v<ChangeNotifier, T>) n = v.get();
      return {std::static_pointer_cast<void>(v), n};
    }));
  }

 private:
  struct Made {
    std::shared_ptr<void> value{};
    ChangeNotifier* notifier;
  };
  void* obtain(const void* key, const std::function<Made()>& make);
  std::map<const void*, std::shared_ptr<void>> objects_;
  std::vector<std::pair<std::shared_ptr<void>, ChangeNotifier*>> created_;
  StateScopeContainer* parent_;
};

class StateScope final : public StatefulView {
 public:
  struct Args {
    std::vector<StateOverride> overrides{};
    ViewPtr child{};
    Key key{};
  };
  explicit StateScope(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;
  // The nearest scope's object, created on first use (no dependency).
  template <class T>
  static T& read(BuildContext& context, const SharedObject<T>& object) {
    return containerOf(context).get(object);
  }
  // Throws std::logic_error when there is no scope above `context`.
  static StateScopeContainer& containerOf(const BuildContext& context);

 private:
  Args a_;
};

}  // namespace corvane::ui
