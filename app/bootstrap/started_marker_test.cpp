#include "app/bootstrap/started_marker.h"

#include <gtest/gtest.h>

#include "app/platform/file_system.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(StartedMarker, IsWrittenAfterTheFirstFrameAndNeverReplaced) {
  FakeLoop loop;
  TempDir dir;
  const std::string path = dir / ".started";
  Completer<void> firstFrame;
  auto writing = markStartedAfterFirstFrame(firstFrame.future(), path);
  loop.runUntilIdle();
  EXPECT_FALSE(LocalFileSystem::instance().isFile(path)) << "not before the first frame";
  firstFrame.complete();
  loop.runUntilIdle();
  ASSERT_TRUE(writing.isComplete());
  const std::string text = LocalFileSystem::instance().readFile(path).value_or("");
  EXPECT_EQ(text, startedMarkerText(loop.clock().wallNow()));

  // A second start leaves it as it is.
  loop.advance(1h);
  markStartedAfterFirstFrame(readyVoid(), path).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(LocalFileSystem::instance().readFile(path).value_or(""), text);
}

TEST(StartedMarker, TextIsUtcWithMilliseconds) {
  const WallTime t = WallTime(std::chrono::seconds(1797493185)) + std::chrono::milliseconds(7);
  EXPECT_EQ(startedMarkerText(t), "2026-12-17T07:39:45.007Z\n");
}

}  // namespace
}  // namespace corvane
