// A pane's voice-device selection: answers the device's requests to choose,
// move, extend, find and pin a passage of the pane's terminal, with the
// revision checks that make stale requests fail.
//
//   TerminalPassageDesk desk(host);
//   json::object reply = desk.selectPassage(request);          // at once
//   json::object found = co_await desk.searchPassage(request); // after the scan
//
// Replies carry `ok` and either `error` (one sentence for the device to
// speak) or the passage's excerpt, row count and search keys. The host tells
// whether the pane may serve requests, gives its terminal, stream and
// viewport, and repaints when `changed` is called (highlight() and
// hintText() then hold the new state).
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/terminal/terminal_passage.h"
#include "app/terminal/terminal_search.h"
#include "ui/foundation/future.h"

namespace corvane {

// The terminal view's vertical geometry, in logical pixels.
struct PassageViewport {
  double scrollOffset = 0;
  double viewportHeight = 0;
  double cellHeight = 0;
  double maxScroll = 0;
};

struct TerminalPassageHost {
  // Mounted, live and focused, input not disabled, the session controlling.
  std::function<bool()> open;
  // Nothing else holds the keyboard and the pane's animations are on.
  std::function<bool()> free;
  std::function<TerminalEmulator*()> terminal;
  std::function<std::string()> streamId;
  // None while the view is not laid out.
  std::function<std::optional<PassageViewport>()> viewport;
  std::function<void()> closeFind;
  std::function<void()> stopInertia;
  // Jumps the view to a scroll offset without animation.
  std::function<void(double offset)> scrollTo;
  // The selection changed: repaint the highlight and the hint strip.
  std::function<void()> changed;
};

class TerminalPassageDesk {
 public:
  static constexpr double kInnerMargin = 10;

  explicit TerminalPassageDesk(TerminalPassageHost host);
  ~TerminalPassageDesk();
  TerminalPassageDesk(const TerminalPassageDesk&) = delete;
  TerminalPassageDesk& operator=(const TerminalPassageDesk&) = delete;

  boost::json::object selectPassage(const boost::json::object& request);
  Future<boost::json::object> searchPassage(boost::json::object request);

  bool selectionOpen() const { return selectionId_.has_value(); }
  const TerminalPassage* passage() const { return passage_.get(); }
  const TerminalSearch* search() const { return search_.get(); }
  // The rows to highlight: the passage's while it can be highlighted.
  std::optional<std::pair<size_t, size_t>> highlight() const;
  // The hint strip's line and its action ("Hide" or "Cancel").
  std::string hintText() const;
  std::string hintAction() const { return passage_ && passage_->pinned() ? "Hide" : "Cancel"; }
  // Re-checks the passage after new output; true when it must be repainted
  // (its highlight goes and, unpinned, its error shows).
  bool outputChanged();
  // Ends the selection (Cancel or Hide, Escape, the find bar, leaving the
  // pane or its terminal).
  void close(bool notify = true);
  // Paints: reveals the passage and tells the host.
  void paint();

 private:
  boost::json::object reply() const;
  static boost::json::object refuse(const char* sentence);
  bool gate() const { return host_.open() && host_.free(); }

  TerminalPassageHost host_;
  std::unique_ptr<TerminalPassage> passage_;
  std::unique_ptr<TerminalSearch> search_;
  std::optional<std::string> selectionId_;
  int64_t revision_ = 0;
  std::optional<std::string> streamId_;
  TerminalEmulator* terminal_ = nullptr;
  bool highlighted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The scroll offset that shows rows [first, last] (with two rows of context
// above), or none when they are in view.
std::optional<double> passageRevealOffset(size_t first, size_t last, const PassageViewport& view);

}  // namespace corvane
