#include "app/core/local_model.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

LocalModel model(const char* text) { return LocalModel::fromJson(json::parse(text).as_object()); }

TEST(LocalModelTest, FieldsAndTheirRules) {
  LocalModel bare = model("{}");
  EXPECT_EQ(bare.state, "available");
  EXPECT_FALSE(bare.running() || bare.downloaded() || bare.resting());

  LocalModel m = model(R"({"id":"qwen3","name":null,"state":"running","gridAsleep":true,"servedAs":["a",3,"b"],)"
                       R"("servedOn":[{"grid":"lab"},{"grid":3},"x"],"app":"  ","sizeBytes":-1,"tokensPerSecond":"9",)"
                       R"("requests":0,"canStart":1,"canStop":true,)"
                       R"("operation":{"id":"o1","modelId":"qwen3","action":"start","stage":"starting","phase":"done",)"
                       R"("progress":1.7}})");
  EXPECT_EQ(m.name, "");
  EXPECT_TRUE(m.resting());
  EXPECT_EQ(m.servedAs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.servedGrids, std::vector<std::string>{"lab"});
  EXPECT_TRUE(m.servedOn("lab"));
  EXPECT_FALSE(m.servedOn("Lab"));
  EXPECT_EQ(m.app, std::nullopt);
  EXPECT_EQ(m.sizeBytes, std::nullopt);
  EXPECT_EQ(m.tokensPerSecond, std::nullopt);
  EXPECT_EQ(m.requests, 0.0);
  EXPECT_FALSE(m.canStart);
  EXPECT_TRUE(m.canStop);
  ASSERT_TRUE(m.operation);
  EXPECT_TRUE(m.operation->started());
  EXPECT_EQ(m.operation->progress, 1.0);
  EXPECT_EQ(m.operation->label(), "Starting");
  EXPECT_TRUE(m.answersTo("QWEN3"));
  EXPECT_TRUE(m.answersTo("B"));

  for (const char* bad : {R"({"id":3})", R"({"name":[]})", R"({"state":true})", R"({"quant":1})",
                          R"({"operation":{"id":"o","modelId":"m","action":"stop","stage":"stopping","phase":"running",)"
                          R"("error":5}})"}) {
    EXPECT_THROW(model(bad), LocalModelReadError) << bad;
  }
}

TEST(LocalModelTest, OperationsNeedKnownValues) {
  struct Case {
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {R"({"id":"o","modelId":"m","action":"download","stage":"downloading","phase":"running","progress":-0.2})", true},
      {R"({"id":"o","modelId":"m","action":"delete","stage":"downloading","phase":"running"})", false},
      {R"({"id":"o","modelId":"m","action":"download","stage":"waiting","phase":"running"})", false},
      {R"({"id":"o","modelId":"m","action":"download","stage":"checking","phase":"paused"})", false},
      {R"({"modelId":"m","action":"download","stage":"checking","phase":"done"})", false},
      {R"("o")", false},
  };
  for (const Case& c : cases) {
    json::value v = json::parse(c.text);
    std::optional<LocalModelOperation> op = LocalModelOperation::parse(&v);
    EXPECT_EQ(op.has_value(), c.read) << c.text;
    if (op) {
      EXPECT_EQ(op->progress, std::nullopt) << c.text;
    }
  }
}

TEST(LocalModelTest, Names) {
  struct Case {
    const char* json;
    std::string display;
    std::optional<std::string> quantization;
  };
  const Case cases[] = {
      {R"({"name":"Qwen3-8B-Q4_K_M","quant":"Q4_K_M"})", "Qwen3-8B · Q4_K_M", "Q4_K_M"},
      {R"({"name":"Qwen3 Q4_K_M build","quant":" Q4_K_M "})", "Qwen3 Q4_K_M build", "Q4_K_M"},
      {R"({"name":"gemma-3-12b-it-UD-Q4_K_XL","id":"gemma-3-12b-it-ud-q4_k_xl"})", "gemma-3-12b-it · Q4_K_XL",
       "Q4_K_XL"},
      {R"({"name":"Qwen3-30B-A3B-Q8_0","quant":"  "})", "Qwen3-30B-A3B", std::nullopt},
      {R"({"name":"-q4","id":"x"})", "-q4", std::nullopt},
      {R"({"name":"m","id":"org/m-bf16"})", "m · BF16", "BF16"},
  };
  for (const Case& c : cases) {
    LocalModel m = model(c.json);
    EXPECT_EQ(m.displayName(), c.display) << c.json;
    EXPECT_EQ(m.quantization(), c.quantization) << c.json;
  }
}

TEST(LocalModelTest, CodingNotes) {
  struct Case {
    const char* json;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {R"({"name":"tiny","sizeBytes":3221225472,"quant":"Q4_K_M"})",
       "tiny may be too small for a coding agent (about 5.4B parameters; a coding agent usually needs 7B or more)."},
      {R"({"name":"phi-4B-Q8_0","tokensPerSecond":2})",
       "phi-4B may be too small for a coding agent (about 4B parameters; a coding agent usually needs 7B or more)."},
      {R"({"name":"Llama-3.1-8B-Instruct","estTokS":9.5})",
       "Llama-3.1-8B-Instruct may be too slow on this computer for a coding agent (about 10 tok/s; a coding agent "
       "usually needs 10 or more)."},
      {R"({"name":"qwen2.5-coder:7b","tokensPerSecond":30,"estTokS":1})", std::nullopt},
      {R"({"name":"x","sizeBytes":0})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(codingNote(model(c.json)), c.note) << c.json;
  EXPECT_EQ(paramsFromName("v1.5b"), std::nullopt);  // a dot before the number
  EXPECT_EQ(paramsFromName("m-" + std::string(400, '9') + "b"), std::nullopt);
  const std::string longName = R"({"name":"m-)" + std::string(400, '9') + R"(b"})";
  EXPECT_EQ(codingNote(model(longName.c_str())), std::nullopt);
}

TEST(LocalModelTest, FamilyMarks) {
  EXPECT_EQ(modelMarkAsset("ollama/Qwen3:8b"), "assets/model-icons/qwen.png");
  EXPECT_EQ(modelMarkAsset("llamafile"), std::nullopt);
  EXPECT_EQ(modelMarkAsset("my-phi4"), "assets/model-icons/microsoft.png");
  EXPECT_EQ(modelMarkAsset("gpt-oss-20b"), "assets/model-icons/openai.png");
  EXPECT_EQ(modelMarkAsset(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace corvane
