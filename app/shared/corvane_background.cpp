#include "app/shared/corvane_background.h"

namespace corvane {
namespace {

struct BackgroundEntry {
  std::string id, label, file;
};

const std::array<BackgroundEntry, 11>& backgroundEntries() {
  static const std::array<BackgroundEntry, 11> table = {{
      {"plain", "Blank", ""},
      {"renaissance", "Renaissance notebook", "renaissance-notebook.jpg"},
      {"connections", "Atlas of connections", "atlas-of-connections.jpg"},
      {"terminalWorkshop", "Terminal workshop", "terminal-workshop.jpg"},
      {"terminalStars", "Terminal star atlas", "terminal-star-atlas.jpg"},
      {"aurora", "Aurora", ""},
      {"lake", "Lake", "swarm-welcome-dusk.jpg"},
      {"silk", "Silk", "swarm-welcome-abstract.jpg"},
      {"threads", "Threads", "swarm-welcome-associative-memory.jpg"},
      {"constellation", "Constellation", "swarm-welcome-ai.jpg"},
      {"custom", "Custom", ""},
  }};
  return table;
}

}  // namespace

const std::string& backgroundId(CorvaneBackground b) { return backgroundEntries()[size_t(b)].id; }
const std::string& backgroundLabel(CorvaneBackground b) { return backgroundEntries()[size_t(b)].label; }

std::optional<std::string> backgroundFile(CorvaneBackground b) {
  const std::string& f = backgroundEntries()[size_t(b)].file;
  return f.empty() ? std::nullopt : std::optional<std::string>(f);
}

std::optional<std::string> backgroundAsset(CorvaneBackground b) {
  auto f = backgroundFile(b);
  if (!f) return std::nullopt;
  return "assets/swarm-wallpapers/" + *f;
}

CorvaneBackground backgroundFromId(std::string_view id) {
  for (CorvaneBackground b : kAllBackgrounds) {
    if (backgroundId(b) == id) return b;
  }
  return CorvaneBackground::plain;
}

}  // namespace corvane
