// The status bar's subscription fields: one short remaining figure per
// signed-in account of the models menu's usage rows, with its tooltip
// lines and a tone by how close it is to its limit.
//
//   WorkspaceSubscriptionUsage u = WorkspaceSubscriptionUsage::fromRows(rows);
//   u.text();   // "Claude Code 42%   Codex <1%"
#pragma once

#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ui/painting/color.h"

namespace corvane {

enum class WorkspaceUsageTone { normal, low, exhausted };

struct WorkspaceSubscriptionAccount {
  std::string id;
  std::string engine;
  std::string field;  // the account's search id
  std::string title;
  std::string text;
  std::string detail;
  WorkspaceUsageTone tone = WorkspaceUsageTone::normal;
  bool operator==(const WorkspaceSubscriptionAccount&) const = default;

  // The field's text colour on `surface`: the usage colours by tone, else `color`.
  ui::Color ink(ui::Color color, ui::Color surface) const;
  // The field as the native status bar takes it.
  boost::json::object native(ui::Color color, ui::Color surface, bool interactive) const;
};

struct WorkspaceSubscriptionUsage {
  std::vector<WorkspaceSubscriptionAccount> accounts;

  static WorkspaceSubscriptionUsage fromRows(const boost::json::array& rows);
  std::string text() const;
  std::string detail() const;
};

// "model:subscription:" + engine + ":" + title + ":" + (account key, else account).
std::string subscriptionSearchId(const boost::json::object& row);

}  // namespace corvane
