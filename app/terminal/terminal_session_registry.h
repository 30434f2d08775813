// The terminal sessions of one machine, and the routing of that machine's
// daemon events and binary messages to them. Every session made for the
// machine registers here, also those that belong to no pane (background
// deliveries, the shared-session panel), so each sees the events it waits for.
//
//   TerminalSessionRegistry sessions;
//   sessions.add(session);                        // removed with remove() or dispose
//   conn.setOnBinary([&](std::string b) { sessions.dispatchBinary(bytesOf(b)); ... });
//   sessions.dispatchEvent(type, payload);
#pragma once

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "app/e2ee/bytes.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

class TerminalSessionRegistry {
 public:
  void add(TerminalSession& session);
  void remove(TerminalSession& session);
  size_t size() const { return sessions_.size(); }

  // Hands a "terminal_" event to every live session; false for other types.
  bool dispatchEvent(const std::string& type, const boost::json::object& payload);
  // Decodes one binary message and hands it to the session of its stream. A
  // message that cannot be decoded ends every session of the machine as
  // disconnected.
  void dispatchBinary(ByteView message);

 private:
  std::vector<TerminalSession*> live();
  std::vector<TerminalSession*> sessions_;
};

}  // namespace corvane
