#ifdef _WIN32
#include <windows.h>

#include "platform/dialog.hpp"
#include "platform/wide_text.hpp"

namespace pellora::platform {

namespace {

using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

// user32 is loaded on first use so that a launcher that never shows a box never maps it.
MessageBoxFunction messageBox() {
  static MessageBoxFunction function = [] {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr) {
      return MessageBoxFunction{};
    }
    return reinterpret_cast<MessageBoxFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
  }();
  return function;
}

}  // namespace

DialogResult SystemDialog::show(std::string_view text, unsigned flags) {
  if (text.find('\0') != std::string_view::npos) {
    return {0, "invalid argument: the text contains a NUL character"};
  }
  MessageBoxFunction function = messageBox();
  if (function == nullptr) {
    return {0, systemErrorText(GetLastError())};
  }
  std::wstring wideText = toWide(text);
  std::wstring caption = toWide(kDialogCaption);
  int answer = function(nullptr, wideText.c_str(), caption.c_str(), flags);
  // 0 is the documented failure; Wine without a display answers -1.
  if (answer <= 0) {
    return {0, systemErrorText(GetLastError())};
  }
  return {answer, ""};
}

}  // namespace pellora::platform
#endif
