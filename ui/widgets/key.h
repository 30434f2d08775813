// Keys tell the view tree which old element a new view continues.
//
//   Key("first-frame-placeholder")    // a control key (string value)
//   ValueKey(42), ValueKey(optionValue)  // any value with a text form
//   GlobalKey g; ... Key(g) ...; g.currentState<MyState>()
//
// Views with equal keys (and the same type) keep their element and state
// across reorders; a global key keeps it across moves to another parent.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

namespace corvane::ui {

class Element;
class State;

namespace internal {
struct GlobalKeyData {
  Element* element = nullptr;
};
}  // namespace internal

class GlobalKey;

class Key {
 public:
  Key() = default;
  Key(const char* text) : value_(std::string("s:") + text) {}
  Key(const std::string& text) : value_("s:" + text) {}
  Key(const GlobalKey& g);
  bool isNull() const { return value_.empty() && !global_; }
  bool isGlobal() const { return global_ != nullptr; }
  internal::GlobalKeyData* global() const { return global_.get(); }
  // The text form ("s:" + string, "i:" + integer, ...).
  const std::string& value() const { return value_; }
  bool operator==(const Key& o) const { return value_ == o.value_ && global_ == o.global_; }
  bool operator<(const Key& o) const { return global_ != o.global_ ? global_ < o.global_ : value_ < o.value_; }
  static Key fromValue(std::string tagged) {
    Key k;
    k.value_ = std::move(tagged);
    return k;
  }

 private:
  std::string value_;
  std::shared_ptr<internal::GlobalKeyData> global_;
};

inline Key ValueKey(const std::string& s) { return Key(s); }
inline Key ValueKey(const char* s) { return Key(s); }
template <class T>
  requires std::is_integral_v<T>
Key ValueKey(T v) {
  return Key::fromValue("i:" + std::to_string(v));
}
// Any other value: its own tag plus its text form.
inline Key ValueKey(const std::string& tag, const std::string& text) { return Key::fromValue(tag + ":" + text); }

// A key unique in the whole tree; its element (and state) can move.
class GlobalKey {
 public:
  GlobalKey() : data_(std::make_shared<internal::GlobalKeyData>()) {}
  Element* currentElement() const { return data_->element; }
  State* currentStateBase() const;
  template <class S>
  S* currentState() const {
    return dynamic_cast<S*>(currentStateBase());
  }

 private:
  friend class Key;
  std::shared_ptr<internal::GlobalKeyData> data_;
};

inline Key::Key(const GlobalKey& g) : global_(g.data_) {}

}  // namespace corvane::ui
