// Start-up speed marks: each step, the first time it is seen in this
// process, becomes the DEBUG line "launch step=<name> ms=<since start>" in
// the log category "speed". Marks given before the file log exists are
// held (at most 64) and written, in order, before the next mark once it
// does.
//
//   SpeedMarks::start();                   // "launch step=started ms=0"
//   SpeedMarks::launch("settings loaded");  // "launch step=settings_loaded ms=42"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class SpeedMarks {
 public:
  // Starts the stopwatch (when not running), forgets the steps recorded so
  // far and records "started".
  static void start();
  static void launch(std::string_view step);
  static void firstChat() { launch("first chat painted"); }
  // True until the first chat has been painted since start().
  static bool awaitingFirstChat();
  // "messages kind=<kind> rows=<n> request_ms=<ms> total_ms=<ms>".
  static void messages(std::string_view kind, int64_t requestMs, int64_t rows, int64_t totalMs);
  // "image ok=<true|false> bytes=<n or 0> ms=<ms>"; ok when bytes are given.
  static void image(int64_t ms, std::optional<int64_t> bytes = std::nullopt);
  // Lower case, white-space runs as "_", only a-z 0-9 _ -, at most 32 characters.
  static std::string cleanName(std::string_view step);
};

}  // namespace corvane
