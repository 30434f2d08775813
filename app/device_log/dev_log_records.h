// The account device log's records in the JSON forms the service carries:
// an entry and an acknowledgement to post, and the log's head to read.
// Their checks and signatures belong to the device log itself.
//
//   body["entry"] = entry.toJson();
//   std::optional<DevLogHead> head = DevLogHead::fromJson(data.at("head"));
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One signed, hash-chained entry: a device added to or removed from the log.
struct DevLogEntry {
  int64_t v = 1;
  std::string acct;
  int64_t seq = 0;
  std::string prev;  // base64 hash of the entry before
  std::string op;    // "add" or "remove"
  std::string pub;   // base64 public key of the device
  std::string kind;  // "machine" or "viewer"
  std::string machineId;
  std::string label;
  int64_t at = 0;  // milliseconds since the epoch
  std::string signer;
  std::string sig;

  // The twelve keys in the order above.
  boost::json::object toJson() const;
};

// The log's head: how many entries it holds and the last entry's hash.
struct DevLogHead {
  int64_t seq = 0;
  std::string hash;

  // None unless `seq` is an integer of at least 0 and `hash` a text.
  static std::optional<DevLogHead> fromJson(const boost::json::value& json);
  boost::json::object toJson() const;
  bool operator==(const DevLogHead&) const = default;
};

// A device's signed statement that it knows the device added at `addSeq`.
struct DevAck {
  int64_t v = 1;
  std::string acct;
  std::string pub;
  int64_t addSeq = 0;
  std::string signer;
  int64_t at = 0;
  std::string sig;

  // The seven keys in the order above.
  boost::json::object toJson() const;
};

}  // namespace corvane
