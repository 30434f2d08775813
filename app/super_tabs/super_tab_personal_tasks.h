// The signed-in person's own tasks inside a Swarm's synced parts, kept
// from the deltas the service sends; per-id versions keep an older copy
// from replacing a newer one and a removed task from coming back.
//
//   SuperTabPersonalTasks tasks;
//   bool changed = tasks.apply(delta);        // throws SuperTabFormatError
//   for (const auto& t : tasks.rows()) ...
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SuperTabPersonalTask {
 public:
  explicit SuperTabPersonalTask(boost::json::object json) : json_(std::move(json)) {}
  const boost::json::object& json() const { return json_; }
  std::string id() const;
  int64_t at() const;
  // Empty when absent; "Invalid Swarm response." when not an object.
  boost::json::object agent() const;
  std::optional<std::string> agentId() const;

 private:
  boost::json::object json_;
};

class SuperTabPersonalTasks {
 public:
  bool loaded() const { return loaded_; }
  const std::string& approvalMode() const { return approvalMode_; }
  const std::optional<std::string>& olderCursor() const { return olderCursor_; }
  // Task id to the highest version taken, in insertion order.
  const boost::json::object& versions() const { return versions_; }

  // Whether anything changed; a delta that is not an object changes
  // nothing. Fails part-way with a format failure.
  bool apply(const boost::json::value& delta);
  // Raises held versions only.
  void restoreVersions(const boost::json::value& versions);
  // Newest `at` first, equal `at` by id.
  const std::vector<std::shared_ptr<const SuperTabPersonalTask>>& rows() const;
  // A resetting delta that rebuilds this list.
  boost::json::object toJson() const;

 private:
  bool loaded_ = false;
  std::string approvalMode_ = "autoApprove";
  std::optional<std::string> olderCursor_;
  std::vector<std::pair<std::string, std::shared_ptr<const SuperTabPersonalTask>>> tasks_;
  boost::json::object versions_;
  mutable std::optional<std::vector<std::shared_ptr<const SuperTabPersonalTask>>> rows_;
};

}  // namespace corvane
