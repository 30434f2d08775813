#include "runner/corvane_fonts.h"

#include <thread>

#include "runner/utils.h"

namespace corvane::runner {

namespace {

int CALLBACK FontFamilyCallback(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* job = reinterpret_cast<CorvaneFonts::Job*>(param);
  if (job->cancelled.load()) return 0;
  if ((type & RASTER_FONTTYPE) != 0) return 1;
  const std::wstring face = font->lfFaceName;
  if (face.empty() || face[0] == L'@' || face[0] == L'.') return 1;
  auto& seen = job->families[face];
  if (font->lfCharSet == SYMBOL_CHARSET) seen.second = true;
  if ((font->lfPitchAndFamily & 3) == FIXED_PITCH) seen.first = true;
  return 1;
}

void FontEnumerationThread(std::shared_ptr<CorvaneFonts::Job> job) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    job->failed = true;
  } else {
    LOGFONTW request{};
    request.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(screen, &request, FontFamilyCallback, reinterpret_cast<LPARAM>(job.get()), 0);
    ReleaseDC(nullptr, screen);
  }
  job->done.store(true, std::memory_order_release);
}

}  // namespace

ui::EncodableList BuildFontList(const CorvaneFonts::Job& job) {
  ui::EncodableList list;
  for (const auto& [face, seen] : job.families) {
    list.emplace_back(ui::EncodableMap{{"family", WideToUtf8(face.c_str())}, {"mono", seen.first && !seen.second}});
  }
  return list;
}

CorvaneFonts::CorvaneFonts(BinaryMessenger* messenger, HWND window)
    : channel_(std::make_unique<RunnerMethodChannel>(messenger, "corvane/fonts")), window_(window) {}

CorvaneFonts::~CorvaneFonts() { CancelJob(); }

void CorvaneFonts::Register() {
  std::weak_ptr<CorvaneFonts> self = weak_from_this();
  channel_->SetHandler([self](const ui::MethodCall& call, MethodReply reply) {
    auto fonts = self.lock();
    if (!fonts || call.method != "listFonts") {
      reply.NotImplemented();
      return;
    }
    fonts->StartJob(reply);
  });
}

void CorvaneFonts::StartJob(const MethodReply& reply) {
  if (job_) {
    pending_.push_back(reply);
    return;
  }
  timer_ = SetTimer(window_, kFontsPollTimer, kFontsPollMs, nullptr);
  if (timer_ == 0) {
    reply.Error("UNAVAILABLE", "could not schedule font enumeration");
    return;
  }
  job_ = std::make_shared<Job>();
  pending_.push_back(reply);
  try {
    std::thread(FontEnumerationThread, job_).detach();
  } catch (const std::exception&) {
    KillTimer(window_, timer_);
    timer_ = 0;
    job_.reset();
    MethodReply first = pending_.front();
    pending_.pop_front();
    first.Error("UNAVAILABLE", "could not start font enumeration");
  }
}

bool CorvaneFonts::HandleTimer(UINT message, WPARAM wparam) {
  if (message != WM_TIMER || timer_ == 0 || wparam != timer_) return false;
  if (job_ && job_->done.load(std::memory_order_acquire)) {
    std::shared_ptr<Job> job = std::move(job_);
    KillTimer(window_, timer_);
    timer_ = 0;
    const ui::EncodableList list = BuildFontList(*job);
    while (!pending_.empty()) {
      MethodReply reply = pending_.front();
      pending_.pop_front();
      if (job->failed) {
        reply.Error("UNAVAILABLE", "could not enumerate installed fonts");
      } else {
        reply.Success(list);
      }
    }
  }
  return true;
}

void CorvaneFonts::CancelJob() {
  if (shutDown_) return;
  shutDown_ = true;
  if (channel_) channel_->SetHandler(nullptr);
  channel_.reset();
  if (timer_ != 0) {
    KillTimer(window_, timer_);
    timer_ = 0;
  }
  if (job_) {
    job_->cancelled.store(true);
    job_.reset();
  }
  while (!pending_.empty()) {
    MethodReply reply = pending_.front();
    pending_.pop_front();
    reply.Error("CANCELLED", "font enumeration cancelled");
  }
}

}  // namespace corvane::runner
