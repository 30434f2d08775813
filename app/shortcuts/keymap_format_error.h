// The one failure of the keymap's texts: a stroke, a binding, the keymap
// file or its resolution that is not well formed. The message is the text
// the user is shown behind "Keyboard config: ".
//
//   throw KeymapFormatError("Unterminated block comment", source, offset);
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/platform/failure.h"

namespace corvane {

class KeymapFormatError : public Failure {
 public:
  explicit KeymapFormatError(const std::string& message) : Failure(message), message_(message) {}
  // A failure inside a text: the text as read and the position in it.
  KeymapFormatError(const std::string& message, std::string source, std::size_t offset)
      : Failure(message + " (at offset " + std::to_string(offset) + ")"),
        message_(message), source_(std::move(source)), offset_(offset) {}
  // The message alone, without the position.
  const std::string& message() const { return message_; }
  const std::string& source() const { return source_; }
  std::optional<std::size_t> offset() const { return offset_; }

 private:
  std::string message_;
  std::string source_;
  std::optional<std::size_t> offset_;
};

}  // namespace corvane
