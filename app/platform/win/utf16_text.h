// UTF-8 to and from the UTF-16 of the wide Windows calls.
//
//   CreateFileW(utf16FromUtf8(path).c_str(), ...);
//   std::string name = utf8FromUtf16(buffer, length);
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace corvane {

inline std::wstring utf16FromUtf8(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

inline std::string utf8FromUtf16(const wchar_t* w, size_t length) {
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

inline std::string utf8FromUtf16(const wchar_t* w) { return utf8FromUtf16(w, w ? wcslen(w) : 0); }

}  // namespace corvane
