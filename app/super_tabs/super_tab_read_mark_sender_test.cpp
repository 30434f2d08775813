#include "app/super_tabs/super_tab_read_mark_sender.h"

#include <gtest/gtest.h>

#include <deque>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class ReadMarkSenderTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  std::vector<std::pair<std::string, int64_t>> posts;
  std::deque<Completer<void>> pending;
  Future<void> send(const std::string& key, int64_t mark) {
    posts.emplace_back(key, mark);
    pending.emplace_back();
    return pending.back().future();
  }
  void answer(bool ok) {
    Completer<void> c = std::move(pending.front());
    pending.pop_front();
    if (ok) {
      c.complete();
    } else {
      c.completeError(std::make_exception_ptr(std::runtime_error("refused")));
    }
    loop.runUntilIdle();
  }
  std::vector<int64_t> marks() {
    std::vector<int64_t> out;
    for (const auto& p : posts) out.push_back(p.second);
    return out;
  }
};

TEST_F(ReadMarkSenderTest, MarksDuringAPostFoldIntoOne) {
  SuperTabReadMarkSender<std::string> sender([this](const std::string& k, int64_t m) { return send(k, m); });
  sender.mark("c", 4, 0);
  EXPECT_EQ(marks(), std::vector<int64_t>{4});  // started before mark returned
  for (int64_t m : {5, 6, 9}) sender.mark("c", m, 0);
  answer(true);
  EXPECT_EQ(marks(), (std::vector<int64_t>{4, 9}));
  answer(true);
  struct Case {
    int64_t mark;
    int64_t held;
  };
  for (Case c : {Case{9, 0}, Case{8, 0}, Case{10, 10}, Case{10, 12}}) sender.mark("c", c.mark, c.held);
  EXPECT_EQ(marks(), (std::vector<int64_t>{4, 9}));
  sender.mark("d", 1, 0);  // keys drain on their own
  EXPECT_EQ(posts.back(), (std::pair<std::string, int64_t>{"d", 1}));
}

TEST_F(ReadMarkSenderTest, FailedMarksWaitForRetryAfter) {
  SuperTabReadMarkSender<std::string> sender([this](const std::string& k, int64_t m) { return send(k, m); },
                                             &loop.clock(), 60s);
  sender.mark("c", 7, 0);
  answer(false);
  sender.mark("c", 7, 0);
  EXPECT_EQ(marks(), std::vector<int64_t>{7});
  loop.advance(61s);
  sender.mark("c", 7, 0);
  EXPECT_EQ(marks(), (std::vector<int64_t>{7, 7}));
  answer(false);
  sender.mark("c", 8, 0);  // higher goes at once
  EXPECT_EQ(marks(), (std::vector<int64_t>{7, 7, 8}));
  answer(true);
}

TEST_F(ReadMarkSenderTest, DefaultRetriesAtOnceForgetAndDispose) {
  SuperTabReadMarkSender<std::string> sender([this](const std::string& k, int64_t m) { return send(k, m); });
  sender.mark("c", 7, 0);
  answer(false);
  sender.mark("c", 7, 0);
  EXPECT_EQ(marks(), (std::vector<int64_t>{7, 7}));
  answer(true);
  sender.forget("c");
  sender.mark("c", 3, 2);
  EXPECT_EQ(marks(), (std::vector<int64_t>{7, 7, 3}));
  sender.mark("c", 5, 0);
  EXPECT_TRUE(sender.dispose());
  answer(true);  // the drain does not post 5
  sender.mark("c", 9, 0);
  EXPECT_EQ(marks(), (std::vector<int64_t>{7, 7, 3}));
}

}  // namespace
}  // namespace corvane
