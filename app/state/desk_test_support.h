// A desk service for tests that really applies the batches it is sent and
// numbers revisions; reads and writes can be held or made to fail.
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/desk_sync.h"

namespace corvane::desk_test {

class FakeDeskService final : public DeskService {
 public:
  Future<std::optional<boost::json::value>> desk() override {
    ++reads;
    if (readFails) return Future<std::optional<boost::json::value>>::failed(std::runtime_error("offline"));
    if (!available) return Future<std::optional<boost::json::value>>::ready(std::nullopt);
    if (holdReads) {
      heldRead.emplace();
      return heldRead->future();
    }
    return Future<std::optional<boost::json::value>>::ready(document());
  }
  Future<std::optional<boost::json::value>> deskOps(boost::json::array ops) override {
    writeTimes.push_back(Loop::current().clock().now());
    batches.push_back(ops);
    if (writesFail > 0) {
      --writesFail;
      return Future<std::optional<boost::json::value>>::failed(std::runtime_error("503"));
    }
    if (refuseWrites) return Future<std::optional<boost::json::value>>::ready(std::nullopt);
    tabs = applyDeskOps(tabs, ops);
    ++revision;
    if (holdWrites) {
      heldWrite.emplace();
      return heldWrite->future();
    }
    return Future<std::optional<boost::json::value>>::ready(document());
  }
  boost::json::value document() const {
    boost::json::array list;
    for (const DeskTab& t : tabs) list.push_back(t.toJson());
    return boost::json::object{{"revision", revision}, {"tabs", list}};
  }

  std::vector<DeskTab> tabs;
  int64_t revision = 1;
  bool available = true;
  bool readFails = false;
  bool holdReads = false;
  bool holdWrites = false;
  bool refuseWrites = false;
  int writesFail = 0;
  int reads = 0;
  std::vector<boost::json::array> batches;
  std::vector<MonoTime> writeTimes;
  std::optional<Completer<std::optional<boost::json::value>>> heldRead;
  std::optional<Completer<std::optional<boost::json::value>>> heldWrite;
};

}  // namespace corvane::desk_test
