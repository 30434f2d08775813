// The values a method channel carries: null, booleans, 32/64-bit integers,
// doubles, UTF-8 strings, typed lists, lists and maps (maps keep their order).
//
//   EncodableValue v = EncodableMap{{"kind", "mention"}, {"id", int32_t(7)}};
//   if (const std::string* s = v.find("kind")->asString()) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::ui {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

class EncodableValue {
 public:
  using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                               std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                               EncodableMap, std::vector<float>>;
  EncodableValue() = default;
  EncodableValue(std::monostate) {}
  EncodableValue(bool v) : v_(v) {}
  EncodableValue(int32_t v) : v_(v) {}
  EncodableValue(int64_t v) : v_(v) {}
  EncodableValue(double v) : v_(v) {}
  EncodableValue(const char* s) : v_(std::string(s)) {}
  EncodableValue(std::string s) : v_(std::move(s)) {}
  EncodableValue(std::vector<uint8_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<int32_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<int64_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<double> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<float> v) : v_(std::move(v)) {}
  EncodableValue(EncodableList v) : v_(std::move(v)) {}
  EncodableValue(EncodableMap v) : v_(std::move(v)) {}

  const Variant& variant() const { return v_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v_);
  }
  const std::string* asString() const { return get<std::string>(); }
  // An int32 or int64 as 64 bits.
  std::optional<int64_t> asInt() const;
  // The value under `key` in a map, or null when absent or not a map.
  const EncodableValue* find(const EncodableValue& key) const;
  bool operator==(const EncodableValue& o) const { return v_ == o.v_; }

 private:
  Variant v_;
};

}  // namespace corvane::ui
