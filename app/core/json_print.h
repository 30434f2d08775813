// JSON text with indentation, for documents people may open in an editor.
// Members keep their order; strings are written as UTF-8 with only the
// characters JSON requires escaped.
//
//   std::string text = printIndentedJson(doc) + "\n";   // two spaces a level
#pragma once

#include <string>

#include <boost/json.hpp>

namespace corvane {

// `value` with each nesting level indented by `indent` spaces, members and
// elements one to a line, ": " after keys; empty objects and arrays are {}
// and []. No final line feed.
std::string printIndentedJson(const boost::json::value& value, int indent = 2);

}  // namespace corvane
