#include "app/state/delivery_terminal_session.h"

namespace corvane {

SessionDeliveryTerminal::SessionDeliveryTerminal(std::shared_ptr<TerminalSession> session)
    : session_(std::move(session)) {
  listener_ = session_->addListener([this] { notifyListeners(); });
}

SessionDeliveryTerminal::~SessionDeliveryTerminal() { session_->removeListener(listener_); }

bool SessionDeliveryTerminal::lostControl() const {
  if (!session_->streamId()) return false;
  return session_->serverReadOnly() || session_->status() == TerminalSessionStatus::takenOver;
}

std::vector<std::string> SessionDeliveryTerminal::screenLines() const {
  const TerminalBuffer& buffer = session_->terminal().buffer();
  std::vector<std::string> lines;
  for (size_t i = buffer.screenTop(); i < buffer.lineCount(); ++i) lines.push_back(buffer.lineText(i));
  return lines;
}

DeliveryTerminalPtr DeliveryTerminals::of(const std::shared_ptr<TerminalSession>& session) {
  if (!session) return nullptr;
  for (auto it = made_.begin(); it != made_.end();) it = it->second.expired() ? made_.erase(it) : std::next(it);
  if (auto kept = made_[session.get()].lock(); kept && kept->session() == session) return kept;
  auto made = std::make_shared<SessionDeliveryTerminal>(session);
  made_[session.get()] = made;
  return made;
}

}  // namespace corvane
