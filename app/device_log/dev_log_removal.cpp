#include "app/device_log/dev_log_removal.h"

#include <string_view>
#include <vector>

#include "app/device_log/dev_log_json.h"

namespace corvane {

namespace {

namespace json = boost::json;
using dev_log_json::isTrue;
using dev_log_json::readText;

// "AB12·CD34·EF56" gives "AB12·CD34…"; empty without parts.
std::string fingerprintStart(std::string_view fingerprint) {
  constexpr std::string_view dot = "·";
  std::vector<std::string_view> parts;
  while (!fingerprint.empty()) {
    const size_t at = fingerprint.find(dot);
    std::string_view part = fingerprint.substr(0, at);
    if (!part.empty()) parts.push_back(part);
    if (at == std::string_view::npos) break;
    fingerprint.remove_prefix(at + dot.size());
  }
  if (parts.empty()) return "";
  std::string out(parts[0]);
  if (parts.size() > 1) out += std::string(dot) + std::string(parts[1]);
  return out + "…";
}

}  // namespace

std::optional<DeviceRemovalNotice> DeviceRemovalNotice::fromJson(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  DeviceRemovalNotice n;
  if (!readText(*o, "pub", n.pub) || !readText(*o, "label", n.label) || !readText(*o, "kind", n.kind) ||
      !readText(*o, "fingerprint", n.fingerprint) || !readText(*o, "signer", n.signer) ||
      !readText(*o, "signerLabel", n.signerLabel) || !readText(*o, "signerFingerprint", n.signerFingerprint)) {
    return std::nullopt;
  }
  n.signerPending = isTrue(*o, "signerPending");
  n.selfRemoved = isTrue(*o, "selfRemoved");
  if (const json::value* at = o->if_contains("at"); at && at->is_int64()) n.at = at->as_int64();
  return n;
}

json::object DeviceRemovalNotice::toJson() const {
  json::object o;
  o["pub"] = pub;
  o["label"] = label;
  o["kind"] = kind;
  o["fingerprint"] = fingerprint;
  o["signer"] = signer;
  o["signerLabel"] = signerLabel;
  o["signerFingerprint"] = signerFingerprint;
  o["signerPending"] = signerPending;
  o["selfRemoved"] = selfRemoved;
  o["at"] = at;
  return o;
}

std::string DeviceRemovalNotice::sentence() const {
  if (selfRemoved) return label + " signed out of your account.";
  if (signerPending) {
    std::string start = fingerprintStart(signerFingerprint);
    return label + " was removed from your account by a new device you haven’t looked at (" + signerLabel +
           (start.empty() ? "" : " · " + start) + ").";
  }
  return label + " was removed from your account by " + (signerLabel.empty() ? "another device" : signerLabel) + ".";
}

std::string DeviceRemovalNotice::title() const {
  if (selfRemoved) return "Device signed out";
  if (signerPending) return "Removed by a new device";
  return "Device removed";
}

}  // namespace corvane
