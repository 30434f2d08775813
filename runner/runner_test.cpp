#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/community_links.h"
#include "runner/runner_window.h"
#include "runner/single_instance.h"
#include "runner/standin_engine.h"
#include "runner/utils.h"

namespace corvane::runner {
namespace {

constexpr wchar_t kInstanceVariable[] = L"CORVANE_DESKTOP_INSTANCE";
constexpr wchar_t kRecordVariable[] = L"CORVANE_STANDIN_ENGINE_RECORD";

std::wstring UniqueInstance(const wchar_t* tag) {
  static int counter = 0;
  return std::wstring(tag) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

// Sets an environment variable for this test and the processes it starts.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L'\\'));
}

// Runs the queued messages of this thread; true when the quit message came.
bool PumpOnce() {
  bool quit = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) quit = true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return quit;
}

// Serves this thread's windows until `done` holds or `timeoutMs` passes.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000, bool* sawQuit = nullptr) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    if (PumpOnce() && sawQuit != nullptr) *sawQuit = true;
  }
  return true;
}

// A started corvane-desktop process.
class Program {
 public:
  explicit Program(const std::wstring& arguments) {
    std::wstring exe = ProgramFolder() + L"\\corvane-desktop.exe";
    std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_);
  }
  ~Program() {
    if (started_) {
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
  }
  bool started() const { return started_; }
  // The exit code, serving this thread's windows meanwhile; -1 on time-out.
  int Wait(DWORD timeoutMs = 60000) {
    bool ended = PumpUntil([&] { return WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
    if (!ended) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<int>(code);
  }
  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  bool started_ = false;
  PROCESS_INFORMATION info_{};
};

std::wstring TempFile(const wchar_t* stem) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + stem + std::to_wstring(GetCurrentProcessId()) + L".txt";
  DeleteFileW(path.c_str());
  return path;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return lines;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

EngineProject TestProject(std::vector<std::string> args = {}) {
  EngineProject p;
  p.assetsPath = L"data\\app_assets";
  p.icuDataPath = L"data\\icudtl.dat";
  p.aotLibraryPath = L"data\\app.so";
  p.entrypointArguments = std::move(args);
  return p;
}

const std::vector<std::string> kPlugins = {"file_drop",       "file_dialogs", "full_screen",
                                           "audio_recorder",  "screen_geometry", "url_opener",
                                           "video_player",    "web_view",     "window_control"};

TEST(RunnerText, ConversionsAreStrict) {
  struct Case {
    const char* name;
    std::wstring wide;
    std::string utf8;
  };
  const Case cases[] = {
      {"ascii", L"corvane://x", "corvane://x"},
      {"non-ascii", L"\u00e9t\u00e9 \u2192 \U0001F600", "\xc3\xa9t\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80"},
      {"empty", L"", ""},
      {"unpaired high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", ""},
      {"unpaired low surrogate", std::wstring(L"a") + wchar_t(0xDC00), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToUtf8(c.wide.c_str()), c.utf8);
  }
  EXPECT_EQ(WideToUtf8(nullptr), "");
  EXPECT_EQ(Utf8ToWide("\xc3\xa9"), L"\u00e9");
  EXPECT_EQ(Utf8ToWide("a\xff"), L"");
  EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), L"");  // an encoded surrogate
}

TEST(RunnerText, SplitCommandLineSkipsTheProgramAndKeepsPlaces) {
  std::wstring line = std::wstring(L"\"C:\\x\\corvane-desktop.exe\" \"a b\" ") + L"\"c" + wchar_t(0xDC01) + L"\" d";
  EXPECT_EQ(SplitCommandLine(line.c_str()), (std::vector<std::string>{"a b", "", "d"}));
}

TEST(SingleInstanceName, FollowsTheUserAndTheInstanceVariable) {
  std::wstring plain = SingleInstanceMutexName();
  ASSERT_EQ(plain.rfind(L"Local\\Corvane-S-1-", 0), 0u) << WideToUtf8(plain.c_str());
  {
    ScopedEnv env(kInstanceVariable, L"beta");
    EXPECT_EQ(SingleInstanceMutexName(), plain + L"-beta");
  }
  {
    ScopedEnv env(kInstanceVariable, L"");
    EXPECT_EQ(SingleInstanceMutexName(), L"");
  }
}

TEST(SingleInstanceMessages, CopyDataIsCheckedBeforeTheHandOff) {
  struct Case {
    const char* name;
    uintptr_t tag;
    std::vector<wchar_t> data;  // empty: no data pointer
    DWORD bytes;
    LRESULT answer;
    std::wstring received;
  };
  const std::vector<wchar_t> line = {L'p', L' ', L'x', 0, L'y', 0};
  const Case cases[] = {
      {"well formed, text ends at the first zero", kCopyDataTag, line, 12, 1, L"p x"},
      {"only the terminator", kCopyDataTag, {0}, 2, 1, L""},
      {"odd count 1", kCopyDataTag, line, 1, 0, L""},
      {"odd count 3", kCopyDataTag, line, 3, 0, L""},
      {"no terminator in the count", kCopyDataTag, line, 6, 0, L""},
      {"count 65538", kCopyDataTag, std::vector<wchar_t>(32769, 0), 65538, 0, L""},
      {"other tag", 0x4352564F, line, 12, 0, L""},
      {"no data", kCopyDataTag, {}, 12, 0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SingleInstance state;
    std::vector<std::wstring> got;
    state.handOff = [&](const wchar_t* l) {
      got.push_back(l);
      return true;
    };
    std::vector<wchar_t> data = c.data;
    COPYDATASTRUCT record{c.tag, c.bytes, data.empty() ? nullptr : data.data()};
    EXPECT_EQ(HandleSingleInstanceMessage(state, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), c.answer);
    EXPECT_EQ(got, c.answer == 1 ? std::vector<std::wstring>{c.received} : std::vector<std::wstring>{});
  }
}

TEST(SingleInstanceMessages, RefusedHandOffAnswersZeroAndQuitRunsTheCallback) {
  SingleInstance state;
  int quits = 0;
  state.handOff = [](const wchar_t*) { return false; };
  state.quit = [&] { ++quits; };
  wchar_t data[] = L"x";
  COPYDATASTRUCT record{kCopyDataTag, sizeof data, data};
  EXPECT_EQ(HandleSingleInstanceMessage(state, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)), 0);
  ASSERT_NE(QuitMessageId(), 0u);
  EXPECT_EQ(HandleSingleInstanceMessage(state, QuitMessageId(), 0, 0), 0);
  EXPECT_EQ(quits, 1);
}

TEST(RunnerProgram, QuitWithoutARunningInstanceExitsAtOnceAndStartsNothing) {
  ScopedEnv instance(kInstanceVariable, UniqueInstance(L"quit"));
  std::wstring record = TempFile(L"corvane-quit-record-");
  ScopedEnv recordFile(kRecordVariable, record);
  Program p(L"--quit");
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_FALSE(FileExists(record));
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, SingleInstanceMutexName().c_str());
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// This process is the first instance, with a real window on the stand-in engine.
class FirstInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    CommunityLinks::Instance().TakeQueued();
    window_ = std::make_unique<RunnerWindow>(TestProject());
    ASSERT_TRUE(window_->Create(L"Corvane", {10, 10}, {640, 480}));
    // This window's own first frame comes before any record file is named.
    ASSERT_TRUE(PumpUntil([] { return LastStandInRecord().framesReported >= 1; }));
    ASSERT_EQ(AcquireSingleInstance(state_, 1000), SingleInstanceOutcome::kOwned);
    ASSERT_TRUE(CreateSingleInstanceWindow(
        state_, window_->GetHandle(),
        [this](const wchar_t* line) {
          received_.push_back(SplitCommandLine(line));
          return window_->HandleHandOff(line);
        },
        [this] { window_->Quit(); }));
  }
  void TearDown() override {
    window_.reset();
    ReleaseSingleInstance(state_);
    PumpOnce();
  }

  ScopedEnv instance_{kInstanceVariable, UniqueInstance(L"first")};
  std::unique_ptr<RunnerWindow> window_;
  SingleInstance state_;
  std::vector<std::vector<std::string>> received_;
};

TEST_F(FirstInstance, SecondStartHandsItsArgumentsOverInOrder) {
  struct Case {
    const char* name;
    std::wstring arguments;
    std::vector<std::string> expected;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"link, plain words, an unpaired surrogate and near-quit arguments",
       std::wstring(L"corvane://swarm/join?code=7 \"two words\" \"a") + wchar_t(0xD800) + L"b\" --QUIT --quit=1",
       {"corvane://swarm/join?code=7", "two words", "", "--QUIT", "--quit=1"},
       {"corvane://swarm/join?code=7"}},
      {"no arguments still counts as accepted", L"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    Program second(c.arguments);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.Wait(), 0);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], c.expected);
    EXPECT_EQ(CommunityLinks::Instance().TakeQueued(), c.links);
  }
}

TEST_F(FirstInstance, AnotherInstanceNameRunsSideBySide) {
  std::wstring record = TempFile(L"corvane-side-record-");
  ScopedEnv recordFile(kRecordVariable, record);
  std::wstring otherName = UniqueInstance(L"other");
  ScopedEnv other(kInstanceVariable, otherName);

  Program second(L"corvane://a/b --wait-pid 42");
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(PumpUntil([&] { return FileExists(record); }, 60000));
  EXPECT_TRUE(second.Running());
  EXPECT_TRUE(received_.empty());

  std::vector<std::string> expected = {"assets=data\\app_assets", "icu=data\\icudtl.dat", "library=data\\app.so",
                                       "entrypoint=", "arg=corvane://a/b", "arg=--wait-pid", "arg=42"};
  for (const auto& p : kPlugins) expected.push_back("plugin=" + p);
  EXPECT_EQ(ReadLines(record), expected);

  // Quitting the other instance leaves this one alone.
  Program quit(L"--quit");
  EXPECT_EQ(quit.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(IsWindow(window_->GetHandle()));
  DeleteFileW(record.c_str());
}

TEST_F(FirstInstance, SecondStartWhileQuittingWaitsAndTakesOver) {
  std::wstring record = TempFile(L"corvane-takeover-record-");
  ScopedEnv recordFile(kRecordVariable, record);
  window_->Quit();
  Program second(L"corvane://late/link");
  ASSERT_TRUE(second.started());
  // Refused while quitting: the second process keeps waiting for the mutex.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(state_.mainWindow); }));
  EXPECT_TRUE(CommunityLinks::Instance().TakeQueued().empty());
  EXPECT_TRUE(second.Running());
  ReleaseSingleInstance(state_);
  ASSERT_TRUE(PumpUntil([&] { return FileExists(record); }, 60000));
  Program quit(L"--quit");
  EXPECT_EQ(quit.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  DeleteFileW(record.c_str());
}

TEST(RunnerWindowTest, ShowsWithTheFirstFrameAndClosingQuits) {
  RunnerWindow window(TestProject({"corvane://x/y", ""}));
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));
  window.SetQuitOnClose(true);
  HWND hwnd = window.GetHandle();
  const StandInRecord& engine = LastStandInRecord();
  EXPECT_EQ(engine.project.entrypointArguments, (std::vector<std::string>{"corvane://x/y", ""}));
  EXPECT_EQ(engine.plugins, kPlugins);
  EXPECT_GT(engine.width, 0);
  EXPECT_GT(engine.height, 0);
  EXPECT_EQ(GetParent(engine.view), hwnd);
  EXPECT_FALSE(IsWindowVisible(hwnd));

  ASSERT_TRUE(PumpUntil([&] { return engine.framesReported >= 1; }));
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // Top-level messages are offered to the engine first.
  SendMessageW(hwnd, WM_APP + 9, 0, 0);
  EXPECT_NE(std::find(engine.offeredMessages.begin(), engine.offeredMessages.end(), WM_APP + 9),
            engine.offeredMessages.end());

  // With the icon in the notification area, closing only hides the window.
  ASSERT_NE(window.tray(), nullptr);
  if (window.tray()->IsIconShown()) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(hwnd); }));
    EXPECT_TRUE(IsWindow(hwnd));
  }

  // No tray icon: closing destroys the window and ends the message loop.
  window.tray()->Shutdown();
  bool sawQuit = false;
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return sawQuit; }, 10000, &sawQuit));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_FALSE(engine.controllerAlive);
}

TEST(RunnerWindowTest, QuitMessageEndsInOneOrderlyQuit) {
  RunnerWindow window(TestProject());
  ASSERT_TRUE(window.Create(L"Corvane", {10, 10}, {640, 480}));
  window.SetQuitOnClose(true);
  HWND hwnd = window.GetHandle();
  bool sawQuit = false;
  PostMessageW(hwnd, QuitMessageId(), 0, 0);
  PostMessageW(hwnd, QuitMessageId(), 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return sawQuit; }, 10000, &sawQuit));
  EXPECT_TRUE(window.quitting());
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(window.HandleHandOff(L"x corvane://a/b"));
}

TEST(CommunityLinksTest, KeepsLinksOfTheRightShapeUpToTwenty) {
  struct Case {
    const char* name;
    std::string text;
    bool kept;
  };
  const Case cases[] = {
      {"scheme alone (10 bytes)", "corvane://", false},
      {"11 bytes", "corvane://a", true},
      {"240 bytes", "corvane://" + std::string(230, 'x'), true},
      {"241 bytes", "corvane://" + std::string(231, 'x'), false},
      {"capital scheme, kept unchanged", "CORVANE://Swarm", true},
      {"other scheme", "https://example", false},
  };
  auto& links = CommunityLinks::Instance();
  links.TakeQueued();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    links.OpenCommunityLink(c.text);
    EXPECT_EQ(links.TakeQueued(), c.kept ? std::vector<std::string>{c.text} : std::vector<std::string>{});
  }
  for (int i = 0; i < 25; ++i) links.OpenCommunityLink("corvane://n/" + std::to_string(i));
  auto queued = links.TakeQueued();
  ASSERT_EQ(queued.size(), 20u);
  EXPECT_EQ(queued.front(), "corvane://n/0");
  EXPECT_EQ(queued.back(), "corvane://n/19");
}

}  // namespace
}  // namespace corvane::runner
