// What a terminal pane shows while another client holds its terminal: the
// control banner along the top edge with "Take control", and the transfer
// badge of an upload along the bottom. The banner also shows a pane's
// notice, with its buttons.
//
//   make<TerminalControlBanner>({.holder = "Laptop", .nudged = true, .onTakeControl = take});
//   make<TerminalTransferBadge>({.label = "Uploading image", .progress = 0.4, .onCancel = cancel});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/terminal/pane/pane_notice.h"
#include "ui/widgets/framework.h"

namespace corvane {

class TerminalControlBanner final : public ui::StatelessView {
 public:
  struct Args {
    bool taking = false;                  // a take-control request is under way
    bool nudged = false;                  // a key was typed while input is blocked
    std::optional<std::string> holder{};  // who holds the terminal, when known
    std::function<void()> onTakeControl{};
    // The pane's notice in the same banner; the control fields are then unused.
    std::optional<PaneNotice> notice{};
    ui::Key key{"terminal-control-banner"};
  };
  explicit TerminalControlBanner(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
  static std::string title(const Args& a);
  static std::optional<std::string> detail(const Args& a);
  // Red for a notice with the restart icon, else amber.
  static ui::Color colorOf(const Args& a);

 private:
  Args a_;
};

class TerminalTransferBadge final : public ui::StatelessView {
 public:
  struct Args {
    std::string label{};
    std::optional<double> progress{};  // 0..1; none while unknown
    std::function<void()> onCancel{};
    ui::Key key{};
  };
  explicit TerminalTransferBadge(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;
  // The label, then " · " and the rounded percentage when known.
  static std::string text(const Args& a);

 private:
  Args a_;
};

}  // namespace corvane
