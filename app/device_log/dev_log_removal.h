// A removal from the account's device log that the user should hear about,
// as the local daemon's "device_key_removed" event carries it, and the
// words that tell of it.
//
//   if (auto n = DeviceRemovalNotice::fromJson(payload)) post(n->title(), n->sentence());
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace corvane {

struct DeviceRemovalNotice {
  std::string pub;  // the removed device's key
  std::string label;
  std::string kind;  // "machine" or "viewer"
  std::string fingerprint;
  std::string signer;  // the key that signed the removal
  std::string signerLabel;
  std::string signerFingerprint;
  bool signerPending = false;  // the signer is a device the user has not looked at
  bool selfRemoved = false;    // the device signed out
  int64_t at = 0;              // milliseconds since the epoch

  // None unless the seven texts are present as texts.
  static std::optional<DeviceRemovalNotice> fromJson(const boost::json::value& json);
  boost::json::object toJson() const;

  // A device the user never looked at removed another.
  bool red() const { return signerPending && !selfRemoved; }
  // "Phone signed out of your account.", "… was removed from your account by …".
  std::string sentence() const;
  // "Device signed out", "Removed by a new device" or "Device removed".
  std::string title() const;
  bool operator==(const DeviceRemovalNotice&) const = default;
};

}  // namespace corvane
