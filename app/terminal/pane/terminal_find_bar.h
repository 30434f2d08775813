// The find bar of a terminal pane: "/", the query field, the match counter,
// match case, previous, next and close, in a terminal-styled box.
//
//   make<TerminalFindBar>({.search = search.get(), .query = q, .onQuery = setQuery,
//                          .onStep = step, .onClose = close, .fieldFocus = &findField});
//
// Enter steps to the next match, Shift+Enter to the previous one, Escape
// closes; keys with Ctrl, Alt or Meta are left to others, and so are Enter
// and Escape while an input method composes.
#pragma once

#include <functional>
#include <string>

#include "app/terminal/terminal_search.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane {

class TerminalFindBar final : public ui::StatefulView {
 public:
  struct Args {
    TerminalSearch* search = nullptr;  // none: the find is closed
    std::string query{};
    bool caseSensitive = false;
    bool readOnly = false;
    std::function<void(const std::string& text, bool caseSensitive)> onQuery{};
    std::function<void(int delta)> onStep{};
    std::function<void()> onClose{};
    std::function<void()> onFocus{};
    ui::FocusNode* fieldFocus = nullptr;              // the pane's node for the query field
    ui::TextEditingController* controller = nullptr;  // the pane's, so a rebuild keeps the text
    ui::Key key{"terminal-find-bar"};
  };
  explicit TerminalFindBar(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  // "" without a query, "…" while the first scan runs, else "3/17" ("0/0").
  static std::string counterText(const TerminalSearch* search, const std::string& query);
  // What a screen reader hears for the counter.
  static std::string counterLabel(const TerminalSearch* search, const std::string& query);

 private:
  Args a_;
};

}  // namespace corvane
