// Observable objects: the one way state tells views that it changed.
//
//   class Counter : public ChangeNotifier { void bump() { ++n; notifyListeners(); } };
//   auto id = counter.addListener([] { ... });
//   counter.removeListener(id);          // safe during a notification too
//
// Listeners added during a notification are first called on the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

using ListenerId = uint64_t;

class Listenable {
 public:
  virtual ~Listenable() = default;
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
};

class ChangeNotifier : public Listenable {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  ~ChangeNotifier() override { *alive_ = false; }

  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const;
  // Calls every listener registered before this call, in order.
  void notifyListeners();
  // Drops every listener; later notifications do nothing.
  virtual void dispose();
  bool isDisposed() const { return disposed_; }
  // Shared flag that turns false when this object is destroyed; lets
  // subscriptions outlive the notifier safely. Other holders keep the flag
  // itself alive: test it with stillAlive, not by expiry.
  std::shared_ptr<bool> aliveFlag() const { return alive_; }
  static bool stillAlive(const std::weak_ptr<bool>& flag) {
    auto f = flag.lock();
    return f && *f;
  }

 private:
  struct Entry {
    ListenerId id;
    std::function<void()> fn;
  };
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
  int notifying_ = 0;
  bool needsCompaction_ = false;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}
  const T& value() const { return value_; }
  // Notifies only when the value differs.
  void setValue(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

// Removes its listener when destroyed (if the notifier still exists).
class ListenerSubscription {
 public:
  ListenerSubscription() = default;
  ListenerSubscription(ChangeNotifier& n, std::function<void()> fn)
      : notifier_(&n), alive_(n.aliveFlag()), id_(n.addListener(std::move(fn))) {}
  ListenerSubscription(ListenerSubscription&& o) noexcept
      : notifier_(std::exchange(o.notifier_, nullptr)), alive_(std::move(o.alive_)), id_(o.id_) {}
  ListenerSubscription& operator=(ListenerSubscription&& o) noexcept {
    if (this != &o) {
      cancel();
      notifier_ = std::exchange(o.notifier_, nullptr);
      alive_ = std::move(o.alive_);
      id_ = o.id_;
    }
    return *this;
  }
  ~ListenerSubscription() { cancel(); }
  void cancel() {
    if (notifier_ && alive_ && *alive_) notifier_->removeListener(id_);
    notifier_ = nullptr;
    alive_.reset();
  }

 private:
  ChangeNotifier* notifier_ = nullptr;
  std::shared_ptr<bool> alive_;
  ListenerId id_ = 0;
};

}  // namespace corvane
