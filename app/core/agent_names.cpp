#include "app/core/agent_names.h"

#include <set>

#include "app/core/text_units.h"

namespace corvane {

const std::array<std::string_view, 200>& agentNamePool() {
  static constexpr std::array<std::string_view, 200> kPool{
    "Atlas", "Nova", "Orion", "Echo", "Sage", "Finn", "Arlo", "Iris", "Rowan", "Mira", "Theo", "Luna", "Jules",
    "Remy", "Avery", "Kai", "Robin", "Juno", "Reed", "Wren", "Aster", "Cleo", "Ellis", "Faye", "Hugo",
    "Indigo", "Jasper", "Lark", "Milo", "Nico", "Quinn", "River", "Adair", "Alder", "Alexis", "Amari", "Andie",
    "Ansel", "Arden", "Ari", "Ash", "Aspen", "Auden", "August", "Bailey", "Basil", "Bay", "Bellamy", "Bexley",
    "Blair", "Blake", "Bo", "Brook", "Cade", "Callan", "Cameron", "Carey", "Casey", "Cedar", "Channing",
    "Charlie", "Corin", "Cove", "Dakota", "Dale", "Dallas", "Darby", "Darcy", "Dell", "Devon", "Drew", "Eden",
    "Elliot", "Ember", "Emery", "Emerson", "Ezra", "Fallon", "Fern", "Fletcher", "Flynn", "Frankie", "Gale",
    "Gray", "Greer", "Hadley", "Harper", "Hayden", "Haven", "Hollis", "Honor", "Ira", "Jamie", "Jay", "Jordan",
    "Jude", "Kade", "Keegan", "Kendall", "Kerry", "Kit", "Lane", "Laurel", "Lee", "Leighton", "Lennox",
    "Linden", "Logan", "Lou", "Lowen", "Lyric", "Marlo", "Marlowe", "Mason", "Maxwell", "Merritt", "Micah",
    "Morgan", "Nash", "Noel", "Oakley", "Ocean", "Onyx", "Oren", "Parker", "Payton", "Perry", "Phoenix",
    "Piper", "Presley", "Raleigh", "Rain", "Raven", "Ray", "Reese", "Rhys", "Riley", "Rio", "Ripley", "Rory",
    "Rumi", "Ryan", "Sailor", "Salem", "Sam", "Sawyer", "Scout", "Shay", "Shiloh", "Sky", "Sloane", "Sol",
    "Spencer", "Stellan", "Sterling", "Sutton", "Sydney", "Tate", "Taylor", "Teagan", "Tobin", "Toby",
    "Tristan", "Tully", "Vale", "Vesper", "West", "Whit", "Winter", "Wynn", "Yael", "Zion", "Zane", "Zuri",
    "Alba", "Bran", "Dune", "Elio", "Ines", "Joss", "Kiri", "Leif", "Lumi", "Maren", "Neve", "Odin", "Pax",
    "Selah", "Tamsin", "Uma", "Veda", "Wilder", "Yuki", "Zephyr", "Briar", "Cyrus", "Dorian", "Esme", "Hazel",
    "Ivo",
  };
  return kPool;
}

namespace {

std::mt19937& processRandom() {
  static std::mt19937 random{std::random_device{}()};
  return random;
}

std::string baseName(std::string_view name) {
  std::string_view t = trimWhiteSpace(name);
  return t.empty() ? std::string("Corvane") : std::string(t);
}

}  // namespace

std::string freshAgentName(const std::vector<std::string>& inUse, std::mt19937* random) {
  std::mt19937& gen = random ? *random : processRandom();
  std::set<std::string> taken;
  for (const auto& n : inUse) taken.insert(toLowerText(n));
  std::vector<std::string_view> free;
  for (std::string_view n : agentNamePool())
    if (!taken.count(toLowerText(n))) free.push_back(n);
  const auto& from = free.empty() ? std::vector<std::string_view>(agentNamePool().begin(), agentNamePool().end()) : free;
  std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
  return std::string(from[pick(gen)]);
}

std::string cloneNameFor(std::string_view name) { return baseName(name) + " - clone"; }
std::string forkNameFor(std::string_view name) { return baseName(name) + " - fork"; }

}  // namespace corvane
