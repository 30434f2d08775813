// The machine connection's relay codec: one end-to-end session with the
// daemon (RelaySessionCrypto). Frames of a sealed type are held back until
// the welcome has set the keys; terminal binary messages are sealed from and
// opened into the terminal's local binary form.
//
//   auto codec = co_await E2eeRelayCodec::start(identity, machineId, machinePub, localForm);
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/e2ee/relay_session_crypto.h"
#include "app/ws/relay_codec.h"

namespace corvane {

// The terminal's local binary message form (app/terminal) and its plain
// frame codec, handed in so that this layer stays below the terminal.
struct TerminalLocalForm {
  std::function<std::optional<Bytes>(const TerminalBinaryFrame&)> encode;
  std::function<std::optional<TerminalBinaryFrame>(ByteView)> decode;
  std::shared_ptr<const TerminalPlainCodec> plainCodec;
};

class E2eeRelayCodec final : public RelayCodec {
 public:
  static Future<std::shared_ptr<RelayCodec>> start(std::shared_ptr<const E2eeIdentity> identity, std::string machineId,
                                                   Bytes machinePublicKey, TerminalLocalForm local);
  E2eeRelayCodec(std::shared_ptr<RelaySessionCrypto> session, TerminalLocalForm local);

  json::object helloFrame() override;
  Future<bool> handleWelcome(json::object payload) override;
  void handleRekey(const json::object& payload) override;
  std::optional<json::object> encodeFrame(const json::object& frame) override;
  std::optional<std::string> encodeFrameText(const json::object& frame) override;
  std::optional<json::object> decodeFrame(const json::object& frame) override;
  std::optional<std::string> encodeBinary(const std::string& bytes) override;
  std::optional<std::string> decodeBinary(const std::string& bytes) override;

  const RelaySessionCrypto& session() const { return *session_; }

 private:
  std::shared_ptr<RelaySessionCrypto> session_;
  TerminalLocalForm local_;
};

}  // namespace corvane
