#include "ui/widgets/drop_target.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

using Log = std::vector<std::string>;

// Two targets side by side, each 100 px wide, logging what they hear.
struct Pads {
  Log log;
  std::vector<FileDropDetails> drops;
  bool leftEnabled = true, rightEnabled = true;
  ViewPtr pad(const std::string& name, bool enabled) {
    auto note = [this, name](const char* what) {
      return [this, name, what](const FileDropDetails&) { log.push_back(name + " " + what); };
    };
    return make<DropTarget>({.enabled = enabled,
                             .onDragEntered = note("enter"),
                             .onDragUpdated = note("over"),
                             .onDragExited = note("leave"),
                             .onDragDone =
                                 [this, name](const FileDropDetails& d) {
                                   log.push_back(name + " drop");
                                   drops.push_back(d);
                                 },
                             .child = make<SizedBox>({.width = 100, .height = 100, .child = text(name)}),
                             .key = Key(name)});
  }
  ViewPtr view() {
    return make<Align>({.alignment = Alignment::topLeft(),
                        .child = make<Row>({.mainAxisSize = MainAxisSize::min,
                                            .children = {pad("left", leftEnabled), pad("right", rightEnabled)}})});
  }
};

TEST(DropTarget, DropHandsOverThePathsAndWhere) {
  ViewTester t({400, 400});
  Pads pads;
  t.mount(pads.view());
  std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_TRUE(t.dropFiles(t.one(t.byKey(Key("right"))), {"/no/such/shot.png", folder}));
  EXPECT_EQ(pads.log, (Log{"right enter", "right over", "right drop"}));
  ASSERT_EQ(pads.drops.size(), 1u);
  EXPECT_EQ(pads.drops[0].items, (std::vector<DropItem>{{"/no/such/shot.png", false}, {folder, true}}));
  EXPECT_EQ(pads.drops[0].globalPosition, (Offset{150, 50}));
  EXPECT_EQ(pads.drops[0].localPosition, (Offset{50, 50}));
}

TEST(DropTarget, DragMovingAcrossTargetsAndLeaving) {
  ViewTester t({400, 400});
  Pads pads;
  t.mount(pads.view());
  t.dragFilesOver({50, 50}, {"/a"});
  t.dragFilesOver({60, 50}, {"/a"});
  t.dragFilesOver({150, 50}, {"/a"});
  t.dragFilesOver({300, 50}, {"/a"});
  t.dragFilesOver({150, 50}, {"/a"});
  t.endFileDrag();
  EXPECT_EQ(pads.log, (Log{"left enter", "left over", "left over", "left leave", "right enter", "right over", "right leave",
                           "right enter", "right over", "right leave"}));
}

TEST(DropTarget, DisabledTargetsTakeNothing) {
  ViewTester t({400, 400});
  Pads pads;
  pads.leftEnabled = false;
  t.mount(pads.view());
  EXPECT_FALSE(t.dropFiles(t.one(t.byKey(Key("left"))), {"/a"}));
  EXPECT_TRUE(pads.log.empty());
}

}  // namespace
}  // namespace corvane::ui
