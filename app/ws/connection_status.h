// What a daemon connection tells its owner about its socket.
#pragma once

namespace corvane {

enum class ConnectionStatus { connecting, reconnecting, connected, disconnected };

inline const char* connectionStatusName(ConnectionStatus s) {
  switch (s) {
    case ConnectionStatus::connecting: return "connecting";
    case ConnectionStatus::reconnecting: return "reconnecting";
    case ConnectionStatus::connected: return "connected";
    case ConnectionStatus::disconnected: return "disconnected";
  }
  return "?";
}

}  // namespace corvane
