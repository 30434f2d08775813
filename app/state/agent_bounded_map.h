// An insertion-ordered map with a cap: writing a key moves it to the end,
// and going over the cap drops the oldest keys first.
//
//   BoundedKeyMap<std::string, std::string> reads(256);
//   reads.put("machine-1/a1", "req-7");
//   if (auto* id = reads.find("machine-1/a1")) use(*id);
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <utility>

namespace corvane {

template <class K, class V>
class BoundedKeyMap {
 public:
  explicit BoundedKeyMap(std::size_t cap) : cap_(cap) {}

  // True when the key was not there before.
  bool put(const K& key, V value) {
    bool fresh = erase(key) == false;
    order_.emplace_back(key, std::move(value));
    index_[key] = std::prev(order_.end());
    while (order_.size() > cap_) {
      index_.erase(order_.front().first);
      order_.pop_front();
    }
    return fresh;
  }
  // True when the key was there.
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    order_.erase(it->second);
    index_.erase(it);
    return true;
  }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  bool contains(const K& key) const { return index_.contains(key); }
  std::size_t size() const { return order_.size(); }
  void clear() {
    order_.clear();
    index_.clear();
  }
  // Oldest first.
  const std::list<std::pair<K, V>>& entries() const { return order_; }

 private:
  std::size_t cap_;
  std::list<std::pair<K, V>> order_;
  std::map<K, typename std::list<std::pair<K, V>>::iterator> index_;
};

}  // namespace corvane
