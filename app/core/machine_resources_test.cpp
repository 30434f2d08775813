#include "app/core/machine_resources.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(MachineResourcesTest, EachFigureIsReadByItsRule) {
  struct Case {
    const char* reply;
    std::function<void(const MachineResources&)> check;
  } cases[] = {
      {R"({"cpuPercent":100.0})", [](auto& r) { EXPECT_EQ(r.cpuPercent, 100.0); }},
      {R"({"cpuPercent":100.5})", [](auto& r) { EXPECT_EQ(r.cpuPercent, std::nullopt); }},
      {R"({"cpuPercent":-1})", [](auto& r) { EXPECT_EQ(r.cpuPercent, std::nullopt); }},
      {R"({"cpuPercent":"50"})", [](auto& r) { EXPECT_EQ(r.cpuPercent, std::nullopt); }},
      {R"({"memoryUsedBytes":5,"memoryTotalBytes":10})",
       [](auto& r) {
         EXPECT_EQ(r.memoryUsedBytes, 5.0);
         EXPECT_EQ(r.memoryTotalBytes, 10.0);
       }},
      {R"({"memoryUsedBytes":11,"memoryTotalBytes":10})",
       [](auto& r) { EXPECT_FALSE(r.memoryUsedBytes || r.memoryTotalBytes); }},
      {R"({"memoryUsedBytes":0,"memoryTotalBytes":0})",
       [](auto& r) { EXPECT_FALSE(r.memoryUsedBytes || r.memoryTotalBytes); }},
      {R"({"memoryTotalBytes":10})", [](auto& r) { EXPECT_FALSE(r.memoryUsedBytes || r.memoryTotalBytes); }},
      {R"({"diskFreeBytes":20,"diskTotalBytes":10})", [](auto& r) { EXPECT_FALSE(r.diskFreeBytes || r.diskTotalBytes); }},
      {R"({"diskFreeBytes":2,"diskTotalBytes":10})", [](auto& r) { EXPECT_EQ(r.diskFreeBytes, 2.0); }},
      // The project disk's two figures are not compared.
      {R"({"projectDiskFreeBytes":20,"projectDiskTotalBytes":10})",
       [](auto& r) {
         EXPECT_EQ(r.projectDiskFreeBytes, 20.0);
         EXPECT_EQ(r.projectDiskTotalBytes, 10.0);
       }},
      {R"({"projectDiskFreeBytes":-5})", [](auto& r) { EXPECT_EQ(r.projectDiskFreeBytes, std::nullopt); }},
      {R"({"chip":""})", [](auto& r) { EXPECT_EQ(r.chip, ""); }},
      {R"({"os":7})", [](auto& r) { EXPECT_EQ(r.os, std::nullopt); }},
      {R"({"gpus":[{"id":1,"name":"a"},{"id":"g","name":"b","utilizationPercent":120}]})",
       [](auto& r) {
         ASSERT_EQ(r.gpus.size(), 1u);
         EXPECT_EQ(r.gpus[0], (MachineGpu{"g", "b", std::nullopt}));
         EXPECT_EQ(r.busiestGpu(), nullptr);
       }},
      {R"({"gpus":{"id":"g"}})", [](auto& r) { EXPECT_TRUE(r.gpus.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    c.check(MachineResources::fromJson(json::parse(c.reply)));
  }
}

TEST(MachineResourcesTest, DeviceTextsAreNotCut) {
  json::object reply{{"chip", std::string(121, 'c')}, {"deviceType", std::string(120, 'd')}};
  MachineResources r = MachineResources::fromJson(reply);
  EXPECT_EQ(r.chip, std::nullopt);
  EXPECT_EQ(r.deviceType, std::string(120, 'd'));
}

TEST(MachineResourcesTest, KeepsThirtyTwoGpusAndTheEarlierBusiestOnATie) {
  json::array gpus;
  for (int i = 0; i < 40; ++i)
    gpus.push_back(json::object{{"id", std::to_string(i)}, {"name", "g"}, {"utilizationPercent", i < 2 ? 50 : 10}});
  MachineResources r = MachineResources::fromJson(json::object{{"gpus", gpus}});
  EXPECT_EQ(r.gpus.size(), 32u);
  ASSERT_NE(r.busiestGpu(), nullptr);
  EXPECT_EQ(r.busiestGpu()->id, "0");
}

TEST(MachineResourcesTest, FormatsBytesAndPercentages) {
  struct Case {
    double bytes;
    const char* text;
  } bytes[] = {{0, "0 GB"}, {1.5e9, "2 GB"}, {999999999, "1000 MB"}, {1e9, "1 GB"}, {2.5e6, "3 MB"}, {1, "0 MB"}};
  for (const Case& c : bytes) EXPECT_EQ(resourceBytes(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(resourcePercent(42.5), "43%");
  EXPECT_EQ(resourcePercent(42.4), "42%");
}

}  // namespace
}  // namespace corvane
