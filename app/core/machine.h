// A machine of the account, or one shared with the user, as the machine
// listing reports it. Reading is strict: a value of the wrong type fails the
// whole record, and the listing that held it fails with it.
//
//   Machine m = Machine::fromJson(entry.as_object());   // may throw MachineReadError
//   bool offer = m.share && !m.share->added;
//   std::string shown = m.displayName();
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/platform/failure.h"

namespace corvane {

class MachineReadError : public Failure {
 public:
  using Failure::Failure;
};

// Matched by exact name; anything else reads as managed.
enum class MachineAuthMode { managed, remote, self, provider };

// How a machine reaches the user through a share; not added means an offer
// the user has not accepted yet.
struct MachineShare {
  std::string ownerName;
  std::string ownerEmail;
  bool added = false;  // only for JSON true

  static MachineShare fromJson(const boost::json::object& json);
  // The owner's name, else the owner's e-mail address.
  const std::string& owner() const { return ownerName.empty() ? ownerEmail : ownerName; }
};

// One agent of a shared machine.
struct SharedCorvane {
  std::string id;
  std::string agentId;
  std::string name;
  std::optional<std::string> engine;
  std::optional<std::string> ownerPublicKey;

  // Needs `id`, `agentId`, `name` and an ISO 8601 `expiresAt` (checked, not kept).
  static SharedCorvane fromJson(const boost::json::value& json);
};

struct Machine {
  std::string machineId;
  std::string apiKey;
  std::optional<std::string> computerId;
  MachineAuthMode authMode = MachineAuthMode::managed;
  std::optional<std::string> engine;
  std::optional<std::string> name;
  std::optional<std::string> hostname;
  bool shared = false;  // another account's machine shared with the user
  std::optional<std::string> ownerName;
  std::vector<SharedCorvane> shares;
  std::optional<std::string> status;
  std::optional<MachineShare> share;  // only when the JSON value is an object
  std::optional<std::string> sessionKind;

  // Absent and null values take the default; `machineId` must be a text.
  static Machine fromJson(const boost::json::object& json);
  // The name, else "machine-" and the first 8 characters of the id.
  std::string displayName() const;
};

}  // namespace corvane
