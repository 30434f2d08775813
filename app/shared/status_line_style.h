// The status line's look: the style the user picks, how a style turns the
// machine, project and branch into coloured segments, and how each
// segment's ink and fill are chosen against the terminal colours, keeping
// ink readable (WCAG 4.5:1) on any surface. Pure functions.
//
//   StatusLineParts parts = statusLineParts("main", "box", "app", {.style = StatusLineStyle::starship});
//   auto painted = statusLinePaintSegments(parts, scheme, true, 0);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ui/painting/color.h"

namespace corvane {

using ui::Color;

enum class StatusLineStyle {
  standard,
  quillfen,
  pure,
  powerlevel10k,
  spaceship,
  starship,
  bramblest,
  powerlevel10kRainbow,
  pastelPowerline,
  catppuccinPowerline,
  tokyoNight,
  gruvboxRainbow,
};

const std::string& statusLineStyleId(StatusLineStyle s);
const std::string& statusLineStyleLabel(StatusLineStyle s);
// The style named exactly `id`, else standard.
StatusLineStyle statusLineStyleFromId(std::string_view id);
// Drawn as filled segments (the powerline looks).
bool isSegmented(StatusLineStyle s);
bool hasBranchSymbol(StatusLineStyle s);
bool hasRoundedStart(StatusLineStyle s);
bool hasRoundedEnd(StatusLineStyle s);

enum class StatusLineTone { foreground, muted, black, white, blue, cyan, green, yellow, red, magenta, orange };
enum class StatusLineField { machine, project, branch };

struct StatusLineSegment {
  std::string text;
  StatusLineTone tone = StatusLineTone::foreground;
  std::optional<StatusLineTone> background{};
  std::optional<StatusLineField> field{};
  bool branchSymbol = false;
  bool operator==(const StatusLineSegment&) const = default;
};

struct StatusLineComponent;

struct StatusLineParts {
  StatusLineStyle style = StatusLineStyle::standard;
  std::vector<StatusLineSegment> segments{};
  // Joined by two spaces in a segmented style, else concatenated.
  std::string text() const;
  // Runs of consecutive segments with the same field.
  std::vector<StatusLineComponent> components() const;
};

struct StatusLineComponent {
  std::optional<StatusLineField> field{};
  size_t offset = 0;  // index of the run's first segment
  StatusLineParts parts{};
};

// The terminal colours the status line reads.
struct StatusLineScheme {
  Color foreground{}, background{};
  Color black{}, red{}, green{}, yellow{}, blue{}, magenta{}, cyan{}, white{};
};

struct StatusLinePaintSegment {
  std::string text;
  Color foreground;
  std::optional<Color> background{};
  bool branchSymbol = false;
  bool operator==(const StatusLinePaintSegment&) const = default;
  // What the native status menu is sent.
  boost::json::object toJson() const;
};

struct StatusLineOptions {
  StatusLineStyle style = StatusLineStyle::standard;
  bool separateMachine = false;  // only read by standard
};

// `branch` none: no branch; `machine` and `project` empty when not shown.
StatusLineParts statusLineParts(std::optional<std::string> branch, const std::string& machine,
                                const std::string& project, StatusLineOptions options = {});
// One segment "#<number>"; `state` is "Open", "Draft", "Merged" or "Closed",
// anything else is neutral.
StatusLineParts pullRequestStatusLineParts(int number, std::string_view state, StatusLineStyle style);

struct PaintOptions {
  std::optional<Color> surfaceBackground{};
};
// `segmentOffset`: segments already drawn to the left (keeps the grey
// alternation going).
std::vector<StatusLinePaintSegment> statusLinePaintSegments(const StatusLineParts& parts,
                                                            const StatusLineScheme& scheme, bool color,
                                                            int segmentOffset, PaintOptions options = {});

// `ink` moved just far enough toward black or white to reach 4.5:1 on
// `surface` (unchanged when it already does, also when translucent).
Color statusLineInkOnSurface(Color ink, Color surface);

// WCAG 2 relative luminance (alpha ignored) and contrast ratio.
double relativeLuminance(Color c);
double contrastRatio(Color a, Color b);

}  // namespace corvane
