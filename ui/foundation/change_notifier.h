// Observable objects: the one way state tells views that it changed.
//
//   class Counter : public ChangeNotifier { void bump() { ++n; notifyListeners(); } };
//   auto id = counter.addListener([] { ... });
//   counter.removeListener(id);          // safe during a notification too
//
// Listeners added during a notification are first called on the next one.
// Code that keeps a pointer to a listenable it does not own holds a
// ListenerSubscription or a ListenableRef: both notice when it is destroyed.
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
  Listenable() = default;
  Listenable(const Listenable&) = delete;
  Listenable& operator=(const Listenable&) = delete;
  virtual ~Listenable() { *present_ = false; }
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;

 protected:
  // Turns false when this object is destroyed; holders keep the flag itself.
  const std::shared_ptr<bool>& presence() const { return present_; }

 private:
  friend class ListenerSubscription;
  template <class T>
  friend class ListenableRef;
  std::shared_ptr<bool> present_ = std::make_shared<bool>(true);
};

class ChangeNotifier : public Listenable {
 public:
  ChangeNotifier() = default;

  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const;
  // Calls every listener registered before this call, in order.
  void notifyListeners();
  // Drops every listener; later notifications do nothing.
  virtual void dispose();
  bool isDisposed() const { return disposed_; }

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

// Removes its listener when destroyed or cancelled (if the listenable still
// exists). Movable, not copyable.
class ListenerSubscription {
 public:
  ListenerSubscription() = default;
  ListenerSubscription(Listenable& l, std::function<void()> fn)
      : link_(std::make_shared<Link>(Link{&l, l.present_, l.addListener(std::move(fn))})) {}
  ListenerSubscription(ListenerSubscription&&) noexcept = default;
  ListenerSubscription& operator=(ListenerSubscription&& o) noexcept {
    if (this != &o) {
      cancel();
      link_ = std::move(o.link_);
    }
    return *this;
  }
  ~ListenerSubscription() { cancel(); }
  void cancel() {
    if (auto link = std::move(link_)) link->cancel();
  }

 private:
  friend class Lifetime;
  struct Link {
    Listenable* target;
    std::shared_ptr<bool> present;
    ListenerId id;
    void cancel() {
      if (target && *present) target->removeListener(id);
      target = nullptr;
    }
  };
  std::shared_ptr<Link> link_;
};

// A pointer to a listenable owned elsewhere that reads null once the
// listenable is destroyed.
template <class T>
class ListenableRef {
 public:
  ListenableRef() = default;
  ListenableRef(T* p) : p_(p), present_(p ? static_cast<const Listenable*>(p)->present_ : nullptr) {}
  T* get() const { return p_ && *present_ ? p_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  T* p_ = nullptr;
  std::shared_ptr<bool> present_;
};

}  // namespace corvane
