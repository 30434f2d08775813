// Companions of an owner, created on first use through a static `of` and
// disposed together with their owner, without keeping the owner alive.
//
//   class Controller : public DisposerList { ... };       // runs disposers in dispose()
//   Places& Places::of(Controller& c) {
//     static SideTable<Controller, Places> table;
//     return table.of(c, [](Controller& o) { return std::make_unique<Places>(o); });
//   }
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace corvane::ui {

// Things to run when an owner is disposed (once, newest first).
class DisposerList {
 public:
  void addDisposer(std::function<void()> fn) { disposers_.push_back(std::move(fn)); }
  void runDisposers() {
    auto list = std::move(disposers_);
    disposers_.clear();
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
  }

 protected:
  ~DisposerList() { runDisposers(); }

 private:
  std::vector<std::function<void()>> disposers_;
};

template <class Owner, class Companion>
class SideTable {
 public:
  SideTable() = default;
  SideTable(const SideTable&) = delete;
  SideTable& operator=(const SideTable&) = delete;
  ~SideTable() { *alive_ = false; }

  // The owner's companion, made by `create` on first use. The companion's
  // dispose() (when it has one) runs when the owner runs its disposers.
  Companion& of(Owner& owner, const std::function<std::unique_ptr<Companion>(Owner&)>& create) {
    auto it = table_.find(&owner);
    if (it != table_.end()) return *it->second;
    std::unique_ptr<Companion> c = create(owner);
    Companion& ref = *c;
    table_[&owner] = std::move(c);
    owner.addDisposer([this, alive = alive_, key = &owner] {
      if (!*alive) return;
      auto node = table_.extract(key);
      if (!node) return;
      if constexpr (requires(Companion& x) { x.dispose(); }) node.mapped()->dispose();
    });
    return ref;
  }
  bool has(const Owner& owner) const { return table_.count(const_cast<Owner*>(&owner)) != 0; }

 private:
  std::map<Owner*, std::unique_ptr<Companion>> table_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane::ui
