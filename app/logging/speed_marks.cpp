#include "app/logging/speed_marks.h"

#include <cctype>
#include <optional>
#include <set>
#include <vector>

#include "app/logging/app_log.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace {

constexpr size_t kHeldLimit = 64;

struct Marks {
  std::optional<MonoTime> startedAt;
  std::set<std::string> seen;
  std::vector<std::string> held;
};

Marks& marks() {
  static Marks m;
  return m;
}

bool logIsNoop() { return dynamic_cast<NoopAppLog*>(&appLog()) != nullptr; }

void writeMark(const std::string& line) {
  try {
    Marks& m = marks();
    if (logIsNoop()) {
      if (m.held.size() < kHeldLimit) m.held.push_back(line);
      return;
    }
    for (const std::string& earlier : m.held) appLog().debug("speed", earlier);
    m.held.clear();
    appLog().debug("speed", line);
  } catch (...) {
    // Marks never disturb the caller.
  }
}

}  // namespace

std::string SpeedMarks::cleanName(std::string_view step) {
  std::string out;
  bool inSpace = false;
  for (char raw : step) {
    const auto c = static_cast<unsigned char>(raw);
    if (std::isspace(c)) {
      inSpace = true;
      continue;
    }
    if (inSpace) out.push_back('_');
    inSpace = false;
    const char lower = static_cast<char>(std::tolower(c));
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_' || lower == '-') {
      out.push_back(lower);
    }
  }
  if (inSpace) out.push_back('_');
  if (out.size() > 32) out.resize(32);
  return out;
}

void SpeedMarks::start() {
  Marks& m = marks();
  try {
    if (!m.startedAt) m.startedAt = Loop::current().now();
  } catch (...) {
  }
  m.seen.clear();
  m.seen.insert("started");
  writeMark("launch step=started ms=0");
}

void SpeedMarks::launch(std::string_view step) {
  try {
    Marks& m = marks();
    const std::string name = cleanName(step);
    if (!m.seen.insert(name).second) return;
    const MonoTime now = Loop::current().now();
    const int64_t ms =
        m.startedAt ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *m.startedAt).count() : 0;
    writeMark("launch step=" + name + " ms=" + std::to_string(ms));
  } catch (...) {
    // Marks never disturb the start.
  }
}

bool SpeedMarks::awaitingFirstChat() { return marks().seen.count("first_chat_painted") == 0; }

void SpeedMarks::messages(std::string_view kind, int64_t requestMs, int64_t rows, int64_t totalMs) {
  writeMark("messages kind=" + cleanName(kind) + " rows=" + std::to_string(rows) + " request_ms=" +
        std::to_string(requestMs) + " total_ms=" + std::to_string(totalMs));
}

void SpeedMarks::image(int64_t ms, std::optional<int64_t> bytes) {
  writeMark(std::string("image ok=") + (bytes ? "true" : "false") + " bytes=" + std::to_string(bytes.value_or(0)) +
        " ms=" + std::to_string(ms));
}

}  // namespace corvane
