// The application binding: one per process, created before anything else
// touches the view layer.
//
// Who owns what: the binding owns the build owner (dirty and departed
// elements), the pipeline owner (layout, paint, semantics, diagnostics), the
// window's render view, the root element and the platform messenger.
// Elements own their children, their State and the render box they
// configure; render boxes only point at their children.
//
// How a frame runs: a change (setState, an inherited scope, a render box
// needing layout or paint) asks for a frame; at the vsync the binding runs
// the transient callbacks, then build (dirty elements, shallowest first) →
// unmount of departed elements → layout from the root → paint into the
// recorded scene → semantics update, then the post-frame callbacks.
//
//   ViewBinding binding; binding.initInstances();
//   binding.runApp(make<StateScope>({.child = root}));
//   co_await binding.firstFrameRasterized();
//
// A subclass adds behaviour by overriding initInstances() (calling the base
// first) and the semantics update-builder hook.
#pragma once

#include <memory>

#include "ui/gestures/file_drop.h"
#include "ui/gestures/gesture_binding.h"
#include "ui/rendering/pipeline_owner.h"
#include "ui/scheduler/frame_binding.h"
#include "ui/services/binary_messenger.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane::ui {

class ViewBinding : public FrameBinding {
 public:
  ViewBinding();
  ~ViewBinding() override;
  // The binding of the process; fails when none exists.
  static ViewBinding& instance();
  static ViewBinding* instanceOrNull();

  // Runs once after construction (virtual calls are not made from a constructor).
  virtual void initInstances();
  bool initialized() const { return initialized_; }

  // Mounts `root` (under the platform's media data) and schedules a frame.
  void runApp(ViewPtr root);
  // The whole frame body: build, layout, paint, semantics.
  void drawFrame();

  BuildOwner& buildOwner() { return *buildOwner_; }
  PipelineOwner& pipelineOwner() { return *pipeline_; }
  RenderView& renderView() { return *renderView_; }
  // Every render view of the application (one window: one view).
  std::vector<RenderView*> renderViews() { return {renderView_.get()}; }
  Element* rootElement() const { return root_.get(); }
  PlatformMessenger& messenger() { return messenger_; }
  // Pointer routing, the gesture arena and mouse tracking of the window.
  GestureBinding& gestures() { return *gestures_; }
  // Where the embedder reports files dragged over the window.
  FileDropDispatcher& fileDrops() { return *fileDrops_; }
  FocusManager& focusManager() { return *focus_; }
  // The platform's input method and clipboard: in-process stand-ins until a
  // backend installs its own.
  InputMethodService& inputMethod() { return *inputMethod_; }
  void setInputMethod(std::unique_ptr<InputMethodService> m) { inputMethod_ = std::move(m); }
  Clipboard& clipboard() { return *clipboard_; }
  void setClipboard(std::unique_ptr<Clipboard> c) { clipboard_ = std::move(c); }

  // The toolkit's hook for the builder each semantics update is written to.
  virtual std::unique_ptr<SemanticsUpdateBuilder> createSemanticsUpdateBuilder();
  // Sends an accessibility announcement through the platform.
  void announce(const std::string& message);

 private:
  void refreshRoot();

  std::unique_ptr<BuildOwner> buildOwner_;
  std::unique_ptr<PipelineOwner> pipeline_;
  std::unique_ptr<RenderView> renderView_;
  std::unique_ptr<GestureBinding> gestures_;
  std::unique_ptr<FileDropDispatcher> fileDrops_;
  std::unique_ptr<FocusManager> focus_;
  std::unique_ptr<InputMethodService> inputMethod_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<Element> root_;
  ViewPtr app_;
  PlatformMessenger messenger_;
  BinaryMessenger* previousMessenger_ = nullptr;
  bool initialized_ = false;
  bool drawing_ = false;
};

}  // namespace corvane::ui
