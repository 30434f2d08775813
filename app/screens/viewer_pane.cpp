#include "app/screens/viewer_pane.h"

#include <memory>

namespace corvane {

using namespace ui;

namespace {

class ViewerPaneState final : public ViewState<ViewerPane> {
 public:
  void initState() override {
    tracker_ = std::make_unique<ViewerLoadTracker>(
        view().args().beginLoad, lifetime().guard([this] { setState(); }),
        lifetime().guard([this](const std::string& url) { setState([&] { shownUrl_ = url; }); }));
    load();
  }

  void didUpdate(const ViewerPane& old) override {
    if (old.args().url != view().args().url) load();
  }

  void dispose() override { tracker_->dispose(); }

  ViewPtr build(BuildContext&) override {
    const ViewerPaneArgs& a = view().args();
    WebPanePanel::Args panel = a.panel;
    panel.url = a.url;
    panel.loading = tracker_->loading();
    panel.waiting = tracker_->error();
    panel.onRetry = [this] { setState([&] { load(); }); };
    if (a.url) panel.onReload = [this] { setState([&] { load(); }); };
    if (a.surface && a.url && a.agentId) {
      ViewerSurfaceBinding binding{.url = shownUrl_.value_or(*a.url), .tracker = tracker_.get(), .request = {}};
      if (a.viewerSurface) {
        binding.request = [surface = a.viewerSurface, machineId = a.machineId,
                           agentId = *a.agentId](boost::json::object payload) {
          return surface(machineId, agentId, std::move(payload));
        };
      }
      panel.remoteSurface = a.surface(binding);
    }
    return make<WebPanePanel>(std::move(panel));
  }

 private:
  // The tracker hears of each load before the page is asked for.
  void load() {
    const std::optional<std::string>& url = view().args().url;
    if (!url) return;
    tracker_->request(*url);
    shownUrl_ = *url;
  }

  std::unique_ptr<ViewerLoadTracker> tracker_;
  std::optional<std::string> shownUrl_;
};

}  // namespace

std::unique_ptr<State> ViewerPane::createState() const { return std::make_unique<ViewerPaneState>(); }

}  // namespace corvane
