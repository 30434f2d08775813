#include "app/core/json_print.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace corvane {

namespace {

void printString(std::string& out, boost::json::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Shortest text that reads back as the same number, with ".0" on whole
// numbers so they stay fractions; JSON has no NaN or infinities.
void printDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view text(buf, static_cast<size_t>(end - buf));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void newline(std::string& out, int indent, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
}

void print(std::string& out, const boost::json::value& v, int indent, int depth);

// An object or array: `open`, one element a line, `close`; `{}`/`[]` when empty.
template <class Range, class PrintOne>
void printBlock(std::string& out, const Range& range, char open, char close, int indent, int depth,
                PrintOne printOne) {
  out += open;
  if (range.empty()) {
    out += close;
    return;
  }
  bool first = true;
  for (const auto& element : range) {
    if (!first) out += ',';
    first = false;
    newline(out, indent, depth + 1);
    printOne(element);
  }
  newline(out, indent, depth);
  out += close;
}

void print(std::string& out, const boost::json::value& v, int indent, int depth) {
  switch (v.kind()) {
    case boost::json::kind::object:
      printBlock(out, v.get_object(), '{', '}', indent, depth, [&](const boost::json::key_value_pair& member) {
        printString(out, member.key());
        out += ": ";
        print(out, member.value(), indent, depth + 1);
      });
      return;
    case boost::json::kind::array:
      printBlock(out, v.get_array(), '[', ']', indent, depth,
                 [&](const boost::json::value& element) { print(out, element, indent, depth + 1); });
      return;
    case boost::json::kind::string:
      printString(out, v.get_string());
      return;
    case boost::json::kind::double_:
      printDouble(out, v.get_double());
      return;
    default:
      out += boost::json::serialize(v);  // integers, booleans and null
  }
}

}  // namespace

std::string printIndentedJson(const boost::json::value& value, int indent) {
  std::string out;
  print(out, value, indent, 0);
  return out;
}

}  // namespace corvane
