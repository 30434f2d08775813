#include "app/shortcuts/keymap_config.h"

#include <gtest/gtest.h>

#include "app/shortcuts/corvane_command.h"
#include "app/shortcuts/keymap_format_error.h"
#include "app/shortcuts/keymap_test_support.h"

namespace corvane {
namespace {

using namespace keymap_test;

std::set<std::string> ids() {
  auto v = corvaneCommandIds();
  return {v.begin(), v.end()};
}

TEST(CleanJsonc, BlanksCommentsAndTrailingCommas) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{} // note", "{}        "},
      {"{/* a\nb */}", "{    \n    }"},
      {"[1,2,]", "[1,2 ]"},
      {"{\"a\":1,\n}", "{\"a\":1 \n}"},
      {"[1, /* x */ ]", "[1          ]"},
      {"[,]", "[,]"},
      {",]", ",]"},
      {"{\"a\":,}", "{\"a\":,}"},
      {"[1,,]", "[1,,]"},
      {"\"// not\" /", "\"// not\" /"},
      {"\"/* no */\"", "\"/* no */\""},
      {"\"a\\\"//\" //x", "\"a\\\"//\"    "},
      {"[\"a\",]", "[\"a\" ]"},
      {"{\"k\":\"]\",}", "{\"k\":\"]\" }"},
      {"a//x\r\nb", "a   \r\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanJsonc(c.in), c.out) << c.in;
}

TEST(CleanJsonc, UnterminatedBlockCommentPointsAtItsSlash) {
  std::string text = "{\n  \"bindings\": [] /* open";
  try {
    cleanJsonc(text);
    FAIL();
  } catch (const KeymapFormatError& e) {
    EXPECT_EQ(e.message(), "Unterminated block comment");
    EXPECT_EQ(e.offset(), text.find("/*"));
    EXPECT_EQ(e.source(), text);
  }
}

TEST(KeymapConfig, ParsesBindings) {
  auto c = KeymapConfig::parse(R"({
    // mine
    "$schema": "x",
    "version": 1,
    "bindings": [
      { "keys": "ctrl + k   ctrl+s", "command": "pane.zoom" },
      { "keys": "ctrl+k", "command": null, "when": "picker" },
      { "keys": "ctrl+k", "command": "pane.close", "when": "terminal" },
      { "keys": "ctrl+t", "command": "team.open" },
      { "keys": " alt+x ", "command": "pane.zoom", "when": null },
    ],
  })", ids());
  EXPECT_EQ(lines(c.bindings), (std::vector<std::string>{"pane.zoom ctrl+k ctrl+s", "null ctrl+k",
                                                         "pane.close ctrl+k", "pane.zoom alt+x"}));
  EXPECT_EQ(c.bindings[1].context(), KeymapContext::picker);
  EXPECT_EQ(c.bindings[2].context(), KeymapContext::terminal);
  EXPECT_EQ(c.bindings[3].context(), KeymapContext::workspace);
  for (const KeyBinding& b : c.bindings) {
    EXPECT_TRUE(b.custom());
    EXPECT_FALSE(b.outsideTerminal());
  }
}

TEST(KeymapConfig, EmptyForms) {
  for (const char* text : {"", "  \n", "// only a comment\n/* and */", "{}", "{\"bindings\": null}",
                           "{\"version\": null, \"bindings\": []}", "{\"version\": 1.0}"})
    EXPECT_TRUE(KeymapConfig::parse(text, ids()).bindings.empty()) << text;
}

TEST(KeymapConfig, Errors) {
  std::string many = "{\"bindings\": [";
  for (int i = 0; i < 513; ++i) many += "{\"keys\": \"ctrl+" + std::to_string(i % 10) + "\", \"command\": null},";
  many += "]}";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"[]", "Keyboard config must be an object"},
      {"{\"other\": 1}", "Unknown keyboard config property"},
      {"{\"version\": 2}", "Unsupported keyboard config version"},
      {"{\"version\": \"1\"}", "Unsupported keyboard config version"},
      {"{\"bindings\": {}}", "bindings must be an array of at most 512 entries"},
      {many, "bindings must be an array of at most 512 entries"},
      {"{\"bindings\": [{\"keys\": \"ctrl+k\"}]}", "bindings[0] needs keys, command, and an optional when"},
      {"{\"bindings\": [{\"keys\": 1, \"command\": null}]}", "bindings[0] needs keys, command, and an optional when"},
      {"{\"bindings\": [{\"keys\": \"k\", \"command\": null, \"x\": 1}]}",
       "bindings[0] needs keys, command, and an optional when"},
      {"{\"bindings\": [7]}", "bindings[0] needs keys, command, and an optional when"},
      {"{\"bindings\": [{\"keys\": \"ctrl+k\", \"command\": \"nope.x\"}]}", "Unknown command in bindings[0]: nope.x"},
      {"{\"bindings\": [{\"keys\": \"ctrl+k\", \"command\": null}, {\"keys\": \"ctrl+j\", \"command\": 5}]}",
       "Unknown command in bindings[1]: 5"},
      {"{\"bindings\": [{\"keys\": \"ctrl+k\", \"command\": null, \"when\": \"Terminal\"}]}",
       "Unknown context in bindings[0]: Terminal"},
      {"{\"bindings\": [{\"keys\": \"ctrl+q+k\", \"command\": null}]}", "Expected one key in \"ctrl+q+k\""},
      {"{\"bindings\": [{\"keys\": \"  \", \"command\": null}]}", "Use one to four keys in a sequence"},
      {"{\"bindings\": [{\"keys\": \"a b c d e\", \"command\": null}]}", "Use one to four keys in a sequence"},
      {"{\"bindings\": [{\"keys\": \"ctrl+k\", \"command\": null}, {\"keys\": \"Ctrl+K\", \"command\": "
       "\"pane.zoom\", \"when\": \"workspace\"}]}",
       "Duplicate binding: ctrl+k in workspace"},
  };
  for (const Case& c : cases) {
    try {
      KeymapConfig::parse(c.text, ids());
      ADD_FAILURE() << c.message;
    } catch (const KeymapFormatError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // The same keys in two contexts are fine.
  EXPECT_EQ(KeymapConfig::parse("{\"bindings\": [{\"keys\": \"ctrl+k\", \"command\": null}, {\"keys\": \"ctrl+k\", "
                                "\"command\": null, \"when\": \"picker\"}]}",
                                ids())
                .bindings.size(),
            2u);
}

TEST(KeymapConfig, SyntaxErrorCarriesItsOffsetInTheTextAsRead) {
  std::string text = "{ /* c */ \"bindings\": [ } ";
  try {
    KeymapConfig::parse(text, ids());
    FAIL();
  } catch (const KeymapFormatError& e) {
    EXPECT_EQ(e.offset(), text.find('}'));
    EXPECT_EQ(e.source(), text);
    EXPECT_NE(std::string(e.what()).find(std::to_string(*e.offset())), std::string::npos);
  }
}

TEST(KeymapFileSource, ExactTextAndRoundTrip) {
  std::set<std::string> few = {"swarm.new", "pane.zoom", "agent.new"};
  EXPECT_EQ(keymapFileSource({}, few),
            "// Corvane keyboard overrides. Defaults are inherited.\n"
            "// Save this file to apply changes. Invalid edits keep the last working keys.\n"
            "// A null command unbinds a key or a sequence prefix.\n"
            "// \"when\" can be \"workspace\" (default), \"terminal\", \"picker\", or \"project\".\n"
            "// Workspace bindings are inherited by the other contexts.\n"
            "{\n"
            "  \"version\": 1,\n"
            "  \"bindings\": [\n"
            "    // Example: move New Tab from Command-T to Command-O.\n"
            "    // { \"keys\": \"cmd+t\", \"command\": null },\n"
            "    // { \"keys\": \"cmd+o\", \"command\": \"swarm.new\" },\n"
            "  ],\n"
            "}\n"
            "\n"
            "// Available command names:\n"
            "//   agent.new\n"
            "//   pane.zoom\n"
            "//   swarm.new\n");
  std::vector<KeyBinding> bindings = {custom({"ctrl+shift+k", "terminal.find", KeymapContext::terminal}),
                                      custom({"ctrl+t", std::nullopt}),
                                      custom({"ctrl+k ctrl+s", "pane.zoom"})};
  std::string text = keymapFileSource(bindings, ids());
  EXPECT_NE(text.find("\n    { \"keys\": \"ctrl+shift+k\", \"command\": \"terminal.find\", \"when\": \"terminal\" },\n"
                      "    { \"keys\": \"ctrl+t\", \"command\": null },\n"
                      "    { \"keys\": \"ctrl+k ctrl+s\", \"command\": \"pane.zoom\" },\n  ],\n"),
            std::string::npos);
  auto back = KeymapConfig::parse(text, ids());
  EXPECT_EQ(lines(back.bindings), lines(bindings));
  EXPECT_EQ(back.bindings[0].context(), KeymapContext::terminal);
  EXPECT_EQ(keymapFileSource(back.bindings, ids()), text);
}

}  // namespace
}  // namespace corvane
