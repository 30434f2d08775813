#include "app/terminal/terminal_passage_desk.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/terminal/terminal_json_fields.h"
#include "ui/foundation/async.h"

namespace corvane {
namespace {

namespace json = boost::json;

constexpr const char* kDeskExpired = "That selection expired. Choose the text again.";
constexpr const char* kDeskSearchExpired = "Choose that terminal passage again.";
constexpr const char* kDeskShortPhrase = "Say a short phrase to find.";

std::optional<std::string> deskText(const json::object& o, std::string_view key) {
  if (const json::string* s = terminalJsonText(o, key)) return std::string(*s);
  return std::nullopt;
}

// A non-zero step of at most 8 either way.
std::optional<int> deskDelta(const json::object& o) {
  auto d = terminalJsonInteger(o, "delta");
  if (!d || *d == 0 || *d > TerminalPassage::kMaxStep || *d < -TerminalPassage::kMaxStep) return std::nullopt;
  return int(*d);
}

bool deskBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Not blank, at most 120 bytes, no C0 or C1 control character and no DEL.
bool deskQueryAllowed(const std::string& q) {
  if (deskBlank(q) || q.size() > 120) return false;
  for (size_t i = 0; i < q.size(); ++i) {
    auto b = uint8_t(q[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080..U+009F is C2 80..C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < q.size() && uint8_t(q[i + 1]) >= 0x80 && uint8_t(q[i + 1]) <= 0x9F) return false;
  }
  return true;
}

}  // namespace

std::optional<double> passageRevealOffset(size_t first, size_t last, const PassageViewport& view) {
  const double h = view.cellHeight;
  const double top = double(first) * h + TerminalPassageDesk::kInnerMargin;
  const double bottom = double(last + 1) * h + TerminalPassageDesk::kInnerMargin;
  std::optional<double> target;
  if (top < view.scrollOffset + 2 * h) {
    target = top - 2 * h;
  } else if (bottom > view.scrollOffset + view.viewportHeight) {
    target = bottom - view.viewportHeight;
  }
  if (!target) return std::nullopt;
  return std::clamp(*target, 0.0, std::max(0.0, view.maxScroll));
}

TerminalPassageDesk::TerminalPassageDesk(TerminalPassageHost host) : host_(std::move(host)) {}

TerminalPassageDesk::~TerminalPassageDesk() {
  *alive_ = false;
  close(false);
}

json::object TerminalPassageDesk::refuse(const char* sentence) { return json::object{{"ok", false}, {"error", sentence}}; }

json::object TerminalPassageDesk::reply() const {
  json::object out{{"ok", true},
                   {"excerpt", passage_ ? passageExcerpt(passage_->text()) : std::string()},
                   {"rows", passage_ ? passage_->rows() : 0},
                   {"extending", passage_ && passage_->extending()}};
  if (search_) {
    out["query"] = search_->query();
    out["match"] = search_->match() ? search_->currentIndex() + 1 : 0;
    out["matches"] = search_->matchCount();
  }
  return out;
}

void TerminalPassageDesk::close(bool notify) {
  if (search_) search_->dispose();
  search_.reset();
  if (passage_) passage_->dispose();
  passage_.reset();
  highlighted_ = false;
  selectionId_.reset();
  revision_ = 0;
  streamId_.reset();
  terminal_ = nullptr;
  if (notify && host_.changed) host_.changed();
}

std::optional<std::pair<size_t, size_t>> TerminalPassageDesk::highlight() const {
  if (!passage_ || !passage_->canHighlight()) return std::nullopt;
  return passage_->range();
}

void TerminalPassageDesk::paint() {
  highlighted_ = false;
  if (passage_ && passage_->validate()) {
    if (auto rows = highlight()) {
      highlighted_ = true;
      if (auto view = host_.viewport ? host_.viewport() : std::nullopt) {
        if (auto to = passageRevealOffset(rows->first, rows->second, *view); to && host_.scrollTo) host_.scrollTo(*to);
      }
    }
  }
  if (host_.changed) host_.changed();
}

bool TerminalPassageDesk::outputChanged() {
  if (!passage_) return false;
  if (passage_->pinned()) return highlighted_ && !passage_->canHighlight();
  return !passage_->validate();
}

std::string TerminalPassageDesk::hintText() const {
  if (passage_ && passage_->error()) return *passage_->error();
  if (passage_ && passage_->pinned()) {
    int n = passage_->rows();
    return std::to_string(n) + " line" + (n == 1 ? "" : "s") + " attached to voice";
  }
  if (search_) {
    std::string at = search_->busy() ? std::string("searching")
                                     : std::to_string(search_->match() ? search_->currentIndex() + 1 : 0) + "/" +
                                           std::to_string(search_->matchCount());
    return "Find \"" + search_->query() + "\" \xc2\xb7 " + at;
  }
  return std::string("Device: ") + (passage_ && passage_->extending() ? "extend selection" : "choose a line");
}

json::object TerminalPassageDesk::selectPassage(const json::object& request) {
  const auto id = deskText(request, "selectionId");
  const auto revision = terminalJsonInteger(request, "revision");
  if (!id || !revision) return refuse("Invalid selection.");
  const std::string op = deskText(request, "op").value_or("");
  if (op == "cancel") {
    if (selectionId_ == id) close(true);
    return refuse("Selection closed.");
  }
  if (!host_.open()) return refuse("Open the live terminal pane first.");
  if (!host_.free()) return refuse("Close the picker and return to the terminal.");
  if (op == "begin") {
    close(false);
    TerminalEmulator* terminal = host_.terminal();
    auto view = host_.viewport();
    if (!terminal || !view || view->cellHeight <= 0) return refuse("Wait for the pane to appear.");
    if (host_.closeFind) host_.closeFind();
    if (host_.stopInertia) host_.stopInertia();
    const TerminalBuffer& buffer = terminal->buffer();
    const auto last = int64_t(buffer.lineCount()) - 1;
    auto rowAt = [&](double y) { return std::clamp(int64_t(std::floor(y / view->cellHeight)), int64_t(0), last); };
    const int64_t centre = rowAt(view->scrollOffset + view->viewportHeight / 2 - kInnerMargin);
    const int64_t top = rowAt(view->scrollOffset);
    const int64_t bottom = std::max(top, rowAt(view->scrollOffset + view->viewportHeight));
    int64_t row = centre;
    bool found = false;
    for (int64_t i = 0; i <= bottom - top && !found; ++i) {
      for (int64_t candidate : {centre - i, centre + i}) {
        if (candidate >= top && candidate <= bottom && !deskBlank(buffer.lineText(size_t(candidate)))) {
          row = candidate;
          found = true;
          break;
        }
      }
    }
    passage_ = std::make_unique<TerminalPassage>(*terminal, size_t(row));
    selectionId_ = id;
    revision_ = *revision;
    streamId_ = host_.streamId();
    terminal_ = terminal;
  } else {
    if (!passage_ || selectionId_ != id || *revision != revision_ + 1 || host_.streamId() != streamId_ ||
        host_.terminal() != terminal_) {
      return refuse(kDeskExpired);
    }
    revision_ = *revision;
    if (op == "step") {
      auto delta = deskDelta(request);
      if (!delta) return refuse("Invalid movement.");
      passage_->step(*delta);
    } else if (op == "extend") {
      const json::value* on = request.if_contains("extend");
      if (!on || !on->is_bool()) return refuse("Invalid range.");
      passage_->setExtending(on->as_bool());
    } else if (op == "pin" || op == "lines") {
      std::optional<std::string> pinned;
      if (op == "pin") pinned = passage_->pin();
      if (search_) search_->dispose();
      search_.reset();
      if (!passage_->validate()) {
        paint();
        return refuse(passage_->error() ? passage_->error()->c_str() : "Choose the text again.");
      }
      paint();
      json::object out = reply();
      if (pinned) out["text"] = *pinned;
      return out;
    } else {
      return refuse("Invalid selection action.");
    }
  }
  const bool valid = passage_->validate();
  paint();
  if (!valid) return refuse(passage_->error() ? passage_->error()->c_str() : "Choose the text again.");
  return reply();
}

Future<json::object> TerminalPassageDesk::searchPassage(json::object request) {
  const auto id = deskText(request, "selectionId");
  const auto revision = terminalJsonInteger(request, "revision");
  if (!gate() || !id || selectionId_ != id || !revision || *revision != revision_ + 1 ||
      host_.streamId() != streamId_ || (passage_ && passage_->pinned())) {
    co_return refuse(kDeskSearchExpired);
  }
  const std::string op = deskText(request, "op").value_or("");
  TerminalEmulator* terminal = host_.terminal();
  if (!terminal) co_return refuse(kDeskSearchExpired);
  if (op == "search") {
    auto query = deskText(request, "query");
    if (!query || !deskQueryAllowed(*query)) co_return refuse(kDeskShortPhrase);
    std::optional<TerminalCellOffset> start;
    if (passage_ && passage_->canHighlight()) start = TerminalCellOffset{0, passage_->range()->first};
    if (search_) search_->dispose();
    search_ = std::make_unique<TerminalSearch>(*terminal, start);
    search_->setQuery(*query, false);
  } else if (op == "match") {
    auto delta = deskDelta(request);
    if (!delta || !search_) co_return refuse("Say what to find first.");
    search_->step(*delta);
  } else {
    co_return refuse("Invalid search action.");
  }
  revision_ = *revision;
  if (passage_) passage_->dispose();
  passage_.reset();
  if (host_.stopInertia) host_.stopInertia();
  if (host_.changed) host_.changed();

  TerminalSearch* search = search_.get();
  const std::optional<std::string> stream = streamId_;
  const std::string selection = *id;
  const int64_t stored = revision_;
  auto alive = alive_;
  try {
    co_await withTimeout(search->settled(), std::chrono::milliseconds(1500));
  } catch (const TimeoutError&) {
  }
  if (!*alive || !gate() || selectionId_ != selection || revision_ != stored || search_.get() != search ||
      host_.terminal() != terminal || streamId_ != stream || host_.streamId() != stream) {
    co_return refuse("The pane changed. Search again.");
  }
  if (!search->hasSnapshot()) co_return refuse("Output is still changing. Search again.");
  auto match = search->match();
  if (!match && search->matchCount() > 0) co_return refuse("That text changed. Search again.");
  if (match) {
    size_t lastRow = match->end.y;
    if (match->end.x == 0 && lastRow > match->begin.y) --lastRow;
    passage_ = std::make_unique<TerminalPassage>(*terminal, match->begin.y, lastRow);
    if (!passage_->validate()) {
      const std::string sentence = passage_->error().value_or("Choose a shorter phrase.");
      paint();
      co_return json::object{{"ok", false}, {"error", sentence}};
    }
  }
  paint();
  co_return reply();
}

}  // namespace corvane
