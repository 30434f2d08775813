// The workspace backgrounds: a plain surface, nine built-in pictures, the
// painted aurora and the user's own image.
//
//   CorvaneBackground b = backgroundFromId("lake");
//   std::optional<std::string> a = backgroundAsset(b);   // "assets/swarm-wallpapers/…"
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class CorvaneBackground {
  plain,
  renaissance,
  connections,
  terminalWorkshop,
  terminalStars,
  aurora,
  lake,
  silk,
  threads,
  constellation,
  custom,
};

inline constexpr std::array<CorvaneBackground, 11> kAllBackgrounds = {
    CorvaneBackground::plain,         CorvaneBackground::renaissance, CorvaneBackground::connections,
    CorvaneBackground::terminalWorkshop, CorvaneBackground::terminalStars, CorvaneBackground::aurora,
    CorvaneBackground::lake,          CorvaneBackground::silk,        CorvaneBackground::threads,
    CorvaneBackground::constellation, CorvaneBackground::custom};

const std::string& backgroundId(CorvaneBackground b);
const std::string& backgroundLabel(CorvaneBackground b);
// The picture's file name; none for plain, aurora and custom.
std::optional<std::string> backgroundFile(CorvaneBackground b);
// "assets/swarm-wallpapers/" + the file name; none without a file.
std::optional<std::string> backgroundAsset(CorvaneBackground b);
// The background named exactly `id`, else plain.
CorvaneBackground backgroundFromId(std::string_view id);

}  // namespace corvane
