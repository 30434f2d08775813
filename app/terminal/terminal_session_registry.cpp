#include "app/terminal/terminal_session_registry.h"

#include <algorithm>

namespace corvane {

void TerminalSessionRegistry::add(TerminalSession& session) {
  if (std::find(sessions_.begin(), sessions_.end(), &session) == sessions_.end()) sessions_.push_back(&session);
}

void TerminalSessionRegistry::remove(TerminalSession& session) { std::erase(sessions_, &session); }

std::vector<TerminalSession*> TerminalSessionRegistry::live() {
  std::erase_if(sessions_, [](TerminalSession* s) { return s->disposed(); });
  // A copy: a session may open, close or leave while it handles the event.
  return sessions_;
}

bool TerminalSessionRegistry::dispatchEvent(const std::string& type, const boost::json::object& payload) {
  if (type.rfind("terminal_", 0) != 0) return false;
  for (TerminalSession* s : live()) {
    if (std::find(sessions_.begin(), sessions_.end(), s) != sessions_.end()) s->handleFrame(type, payload).ignore();
  }
  return true;
}

void TerminalSessionRegistry::dispatchBinary(ByteView message) {
  std::optional<TerminalBinaryFrame> frame = decodeTerminalLocal(message);
  if (!frame) {
    for (TerminalSession* s : live()) s->transportLost("Binary terminal frame could not be decoded");
    return;
  }
  for (TerminalSession* s : live()) {
    if (s->streamId() == frame->streamId) {
      s->handleBinary(*frame).ignore();
      return;
    }
  }
}

}  // namespace corvane
