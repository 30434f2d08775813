// An in-memory key-value store for tests of the small per-user stores:
// reads and writes can be held until the test releases them, and every
// write is recorded in the order it reached the store.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/corvane_file_store.h"

namespace corvane::test_support {

class MemoryStore final : public LocalKeyValueStore {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::pair<std::string, std::string>> writes;  // as they reached the store
  bool holdReads = false;
  bool failReads = false;
  bool failWrites = false;

  Future<std::optional<std::string>> read(std::string key) override {
    if (failReads) return Future<std::optional<std::string>>::failed(std::runtime_error("read failed"));
    if (holdReads) {
      heldReads_.emplace_back(std::move(key), Completer<std::optional<std::string>>());
      return heldReads_.back().second.future();
    }
    return Future<std::optional<std::string>>::ready(lookup(key));
  }
  Future<void> write(std::string key, std::string value) override {
    if (failWrites) return Future<void>::failed(std::runtime_error("disk full"));
    writes.emplace_back(key, value);
    values[key] = std::move(value);
    return readyVoid();
  }
  Future<void> deleteKey(std::string key) override {
    values.erase(key);
    return readyVoid();
  }
  // Answers the held reads with what is stored now.
  void releaseReads() {
    holdReads = false;
    auto held = std::move(heldReads_);
    heldReads_.clear();
    for (auto& [key, c] : held) c.complete(lookup(key));
  }
  std::size_t heldReads() const { return heldReads_.size(); }

 private:
  std::optional<std::string> lookup(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::deque<std::pair<std::string, Completer<std::optional<std::string>>>> heldReads_;
};

}  // namespace corvane::test_support
