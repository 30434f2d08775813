#include "app/device_log/dev_log_records.h"

#include "app/device_log/dev_log_json.h"

namespace corvane {

boost::json::object DevLogEntry::toJson() const {
  boost::json::object out;
  out["v"] = v;
  out["acct"] = acct;
  out["seq"] = seq;
  out["prev"] = prev;
  out["op"] = op;
  out["pub"] = pub;
  out["kind"] = kind;
  out["machineId"] = machineId;
  out["label"] = label;
  out["at"] = at;
  out["signer"] = signer;
  out["sig"] = sig;
  return out;
}

std::optional<DevLogHead> DevLogHead::fromJson(const boost::json::value& json) {
  const boost::json::object* object = json.if_object();
  if (!object) return std::nullopt;
  const boost::json::value* seq = object->if_contains("seq");
  const boost::json::value* hash = object->if_contains("hash");
  if (!seq || !hash || !hash->is_string()) return std::nullopt;
  std::optional<int64_t> n = dev_log_json::integerOf(seq);
  if (!n || *n < 0) return std::nullopt;
  return DevLogHead{*n, std::string(hash->get_string())};
}

boost::json::object DevLogHead::toJson() const {
  boost::json::object out;
  out["seq"] = seq;
  out["hash"] = hash;
  return out;
}

boost::json::object DevAck::toJson() const {
  boost::json::object out;
  out["v"] = v;
  out["acct"] = acct;
  out["pub"] = pub;
  out["addSeq"] = addSeq;
  out["signer"] = signer;
  out["at"] = at;
  out["sig"] = sig;
  return out;
}

}  // namespace corvane
