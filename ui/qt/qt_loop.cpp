#include "ui/qt/qt_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <map>
#include <memory>

namespace corvane::ui {

// Receives the wake-up events and owns the timer of the next due timer.
class QtLoop::Host final : public QObject, public HostedLoop::Host {
 public:
  static QEvent::Type wakeType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }

  Host() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { pumpLoop(); });
  }

  void attach(HostedLoop* loop) { loop_ = loop; }

  // Any thread: postEvent is thread-safe and takes ownership.
  void wakeSoon() override { QCoreApplication::postEvent(this, new QEvent(wakeType())); }

  void wakeAt(std::optional<MonoTime> due) override {
    if (!due) {
      timer_.stop();
      return;
    }
    Duration wait = *due - loop_->now();
    // Qt counts whole milliseconds; rounding up never fires a timer early.
    auto ms = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    int delay = ms <= 0 ? 0 : int(std::min<int64_t>((ms + 999) / 1000, INT32_MAX));
    timer_.start(delay);
  }

  void watchSocket(intptr_t fd, bool read, bool write) override {
    auto& pair = notifiers_[fd];
    setNotifier(pair.first, fd, QSocketNotifier::Read, read);
    setNotifier(pair.second, fd, QSocketNotifier::Write, write);
    if (!read && !write) notifiers_.erase(fd);
  }

  bool event(QEvent* e) override {
    if (e->type() != wakeType()) return QObject::event(e);
    pumpLoop();
    return true;
  }

 private:
  void pumpLoop() {
    if (loop_) loop_->pump();
  }
  void setNotifier(std::unique_ptr<QSocketNotifier>& n, intptr_t fd, QSocketNotifier::Type type, bool on) {
    if (!on) {
      n.reset();
      return;
    }
    if (n) return;
    n = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), type);
    QObject::connect(n.get(), &QSocketNotifier::activated, this, [this] { pumpLoop(); });
  }

  HostedLoop* loop_ = nullptr;
  QTimer timer_;
  std::map<intptr_t, std::pair<std::unique_ptr<QSocketNotifier>, std::unique_ptr<QSocketNotifier>>> notifiers_;
};

QtLoop::QtLoop() : host_(std::make_unique<Host>()), loop_(std::make_unique<HostedLoop>(*host_)) {
  host_->attach(loop_.get());
}

QtLoop::~QtLoop() {
  // The loop goes first: destroying its queued work may still queue more.
  loop_.reset();
  host_.reset();
}

Loop& QtLoop::loop() { return *loop_; }

void QtLoop::runTask(const Task& fn) { loop_->runTask(fn); }

int QtLoop::run() { return QCoreApplication::exec(); }

void QtLoop::quit(int code) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                            Qt::QueuedConnection);
}

}  // namespace corvane::ui
