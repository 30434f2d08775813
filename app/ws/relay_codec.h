// What a relay connection runs its end-to-end handshake through, and how it
// seals and opens what travels over the relay. A machine connection's codec
// runs a session with the daemon (e2ee_relay_codec.h); an observer
// connection's codec runs the sharer's handshake.
//
//   conn sends codec->helloFrame() on "connected" (machine) or
//   "observer_connected" (observer); ready once handleWelcome gives true.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/foundation/future.h"

namespace corvane {

namespace json = boost::json;

class RelayCodec {
 public:
  virtual ~RelayCodec() = default;
  // The frame that opens the handshake.
  virtual json::object helloFrame() = 0;
  // True when the peer's welcome is valid and the session keys are in place.
  virtual Future<bool> handleWelcome(json::object payload) = 0;
  // Installs new group keys.
  virtual void handleRekey(const json::object& payload) = 0;
  // The frame to send (sealed where its type requires), or none when it
  // must not be sent yet.
  virtual std::optional<json::object> encodeFrame(const json::object& frame) = 0;
  // The text of encodeFrame(frame); a codec may write it without the copy.
  virtual std::optional<std::string> encodeFrameText(const json::object& frame) {
    std::optional<json::object> encoded = encodeFrame(frame);
    if (!encoded) return std::nullopt;
    return json::serialize(*encoded);
  }
  // The opened frame, or none when it is rejected.
  virtual std::optional<json::object> decodeFrame(const json::object& frame) = 0;
  virtual std::optional<std::string> encodeBinary(const std::string& bytes) = 0;
  virtual std::optional<std::string> decodeBinary(const std::string& bytes) = 0;
};

// A machine id to its codec, or none when this device has no peer link with
// that machine (or the invitation has no owner identity).
using RelayCodecFactory = std::function<Future<std::shared_ptr<RelayCodec>>(const std::string& machineId)>;

}  // namespace corvane
