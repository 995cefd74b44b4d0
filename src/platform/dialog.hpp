// The launcher's message box. On Windows a real modal box; elsewhere the text goes to standard error,
// which is where a person starting the launcher from a terminal looks. Tests use the recorder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellora::platform {

// The flag values the launcher uses (Windows MB_* combinations).
inline constexpr unsigned kDialogError = 16;      // MB_OK | MB_ICONERROR
inline constexpr unsigned kDialogWarning = 48;    // MB_OK | MB_ICONWARNING
inline constexpr unsigned kDialogQuestion = 292;  // MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

inline constexpr std::string_view kDialogCaption = "Pellora Lighting Booth";

struct DialogResult {
  int answer = 0;
  std::string error;  // empty when the box was shown
};

class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual DialogResult show(std::string_view text, unsigned flags) = 0;
};

// MessageBoxW on Windows; standard error elsewhere (a question is answered "no" there, the safe
// default, since nobody can answer it).
class SystemDialog : public Dialog {
 public:
  DialogResult show(std::string_view text, unsigned flags) override;
};

class RecordingDialog : public Dialog {
 public:
  struct Shown {
    std::string text;
    unsigned flags;
  };
  DialogResult show(std::string_view text, unsigned flags) override {
    shown.push_back({std::string(text), flags});
    return {answer, ""};
  }
  std::vector<Shown> shown;
  int answer = kAnswerOk;
};

}  // namespace pellora::platform
