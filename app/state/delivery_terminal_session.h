// A workspace pane's terminal session as a task delivery sees it: whether
// it takes input, whether another client holds its stream, the text of its
// visible screen, and the pastes and composer sends. One adapter per
// session, so a delivery can tell two readings of one session apart.
//
//   DeliveryTerminals terminals;
//   DeliveryTerminalPtr t = terminals.of(pane->session);   // the same object for the same session
//
// UI loop only.
#pragma once

#include <map>
#include <memory>

#include "app/state/task_delivery.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

class SessionDeliveryTerminal final : public DeliveryTerminal {
 public:
  explicit SessionDeliveryTerminal(std::shared_ptr<TerminalSession> session);
  ~SessionDeliveryTerminal() override;

  bool acceptsInput() const override { return session_->acceptsInput(); }
  bool closed() const override { return session_->status() == TerminalSessionStatus::closed; }
  bool lostControl() const override;
  std::vector<std::string> screenLines() const override;
  Listenable& screen() override { return session_->terminal().changes(); }
  Future<void> reopenWithForce() override { return session_->reopen(true); }
  Future<bool> pasteFile(const std::string& name, const std::vector<uint8_t>& bytes) override {
    return session_->pasteFile(name, bytes);
  }
  Future<bool> pasteText(const std::string& text) override { return session_->pasteText(text); }
  Future<bool> sendComposerText(const std::string& text) override { return session_->sendComposerText(text); }
  const std::shared_ptr<TerminalSession>& session() const { return session_; }

 private:
  std::shared_ptr<TerminalSession> session_;
  ListenerId listener_ = 0;
};

// The adapters of the sessions in use, made on first request.
class DeliveryTerminals {
 public:
  DeliveryTerminalPtr of(const std::shared_ptr<TerminalSession>& session);

 private:
  std::map<const TerminalSession*, std::weak_ptr<SessionDeliveryTerminal>> made_;
};

}  // namespace corvane
