// A viewer pane on screen: the web pane of an agent's page with the page-load
// tracking of that page (busy mark, retries after a connection failure) and
// the agent's interactive surface requests, bound to its machine and agent.
//
//   make<ViewerPane>({.url = pane.url, .machineId = pane.machineId, .agentId = owner,
//                     .viewerSurface = [&](auto m, auto a, auto p) { return ws.viewerSurface(m, a, p); },
//                     .surface = [](const ViewerSurfaceBinding& b) { return make<RemotePage>(b); }});
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <optional>
#include <string>

#include "app/state/viewer_load_tracker.h"
#include "app/terminal/pane/web_pane_panel.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

// What the surface showing the page is given: the address to load (changes
// with each navigation), the page events' receiver and the surface requests.
struct ViewerSurfaceBinding {
  std::string url;
  ViewerLoadTracker* tracker = nullptr;
  std::function<Future<boost::json::object>(boost::json::object payload)> request;
};

struct ViewerPaneArgs {
  std::optional<std::string> url{};
  std::string machineId{};
  std::optional<std::string> agentId{};
  // The panel's other fields (title, caption, marks, close, browser); its
  // url, loading, waiting and reload are set here.
  WebPanePanel::Args panel{};
  std::function<Future<boost::json::object>(std::string machineId, std::string agentId, boost::json::object payload)>
      viewerSurface{};
  // Starts the viewer-load measurement; unset: none.
  ViewerLoadTracker::Begin beginLoad{};
  // Builds the surface that shows the page; unset: the panel's own body.
  std::function<ui::ViewPtr(const ViewerSurfaceBinding&)> surface{};
  ui::Key key{};
};

class ViewerPane final : public ui::StatefulView {
 public:
  using Args = ViewerPaneArgs;
  explicit ViewerPane(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
