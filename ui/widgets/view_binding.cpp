#include "ui/widgets/view_binding.h"

#include <stdexcept>

#include "ui/widgets/in_process_input_method.h"
#include "ui/widgets/text.h"

namespace corvane::ui {
namespace {

ViewBinding* g_instance = nullptr;

}  // namespace

ViewBinding::ViewBinding()
    : buildOwner_(std::make_unique<BuildOwner>()), pipeline_(std::make_unique<PipelineOwner>()),
      renderView_(std::make_unique<RenderView>(platform().metrics().size)),
      gestures_(std::make_unique<GestureBinding>([this] { return renderView_.get(); })),
      fileDrops_(std::make_unique<FileDropDispatcher>([this] { return renderView_.get(); })),
      focus_(std::make_unique<FocusManager>()), inputMethod_(std::make_unique<InProcessInputMethod>(*focus_)),
      clipboard_(std::make_unique<MemoryClipboard>()) {
  gestures_->onPointerDown = [this](const PointerEvent&) { focus_->notePointerDown(); };
  if (g_instance) throw std::logic_error("a view binding already exists");
  g_instance = this;
  previousMessenger_ = setDefaultBinaryMessenger(&messenger_);
}

ViewBinding::~ViewBinding() {
  if (root_) root_->unmount();
  buildOwner_->finalizeTree();
  root_.reset();
  pipeline_->setRootNode(nullptr);
  setDefaultBinaryMessenger(previousMessenger_);
  g_instance = nullptr;
}

ViewBinding& ViewBinding::instance() {
  if (!g_instance) throw std::logic_error("no view binding");
  return *g_instance;
}

ViewBinding* ViewBinding::instanceOrNull() { return g_instance; }

void ViewBinding::initInstances() {
  if (initialized_) return;
  initialized_ = true;
  buildOwner_->onBuildScheduled = [this] { ensureVisualUpdate(); };
  pipeline_->onNeedVisualUpdate = [this] {
    if (!drawing_) ensureVisualUpdate();
  };
  pipeline_->createSemanticsUpdateBuilder = [this] { return createSemanticsUpdateBuilder(); };
  pipeline_->setRootNode(renderView_.get());
  addPersistentFrameCallback([this](Duration) { drawFrame(); });
  // Platform changes reach the media data of the root, then the observers.
  auto wrap = [this](std::function<void()>& handler, bool metrics) {
    handler = [this, before = handler, metrics] {
      if (metrics) renderView_->setConfiguration(platform().metrics().size);
      refreshRoot();
      if (before) before();
    };
  };
  wrap(platform().onMetricsChanged, true);
  wrap(platform().onTextScaleFactorChanged, false);
  wrap(platform().onPlatformBrightnessChanged, false);
  wrap(platform().onAccessibilityFeaturesChanged, false);
  platform().onSemanticsEnabledChanged = [this] {
    pipeline_->setSemanticsEnabled(platform().semanticsEnabled());
    ensureVisualUpdate();
  };
  pipeline_->setSemanticsEnabled(platform().semanticsEnabled());
}

std::unique_ptr<SemanticsUpdateBuilder> ViewBinding::createSemanticsUpdateBuilder() {
  return std::make_unique<EngineSemanticsUpdateBuilder>();
}

void ViewBinding::announce(const std::string& message) {
  if (platform().onAnnounce) platform().onAnnounce(message);
}

void ViewBinding::runApp(ViewPtr root) {
  if (!initialized_) initInstances();
  app_ = std::move(root);
  refreshRoot();
}

void ViewBinding::refreshRoot() {
  if (!app_) return;
  const PlatformDispatcher& p = platform();
  MediaData d{p.metrics().size, p.metrics().devicePixelRatio, p.textScaleFactor(), p.platformBrightness(),
                   p.highContrast(), p.reduceMotion()};
  auto rootView = std::make_shared<RootView>(make<MediaScope>({d, app_}), renderView_.get());
  if (!root_) {
    root_ = rootView->createElement();
    root_->mountAsRoot(buildOwner_.get());
  } else {
    root_->update(rootView);
  }
  buildOwner_->finalizeTree();
  ensureVisualUpdate();
}

void ViewBinding::drawFrame() {
  drawing_ = true;
  setPhase(SchedulerPhase::build);
  buildOwner_->buildScope();
  buildOwner_->finalizeTree();
  setPhase(SchedulerPhase::layout);
  pipeline_->flushLayout();
  buildOwner_->finalizeTree();
  setPhase(SchedulerPhase::paint);
  bool painted = pipeline_->flushPaint();
  pipeline_->flushSemantics();
  drawing_ = false;
  gestures_->updateHoverAfterFrame();
  if (painted && root_) markFirstFrameRasterized();
}

}  // namespace corvane::ui
