/*
 * Prints the caption and text as one flushed line and answers at once, without waiting for input.
 */
#ifndef _WIN32
#include <iostream>

#include "platform/dialog.hpp"

namespace pellora::platform {

DialogResult SystemDialog::show(std::string_view text, unsigned flags) {
  std::cerr << kDialogCaption << ": " << text << std::endl;
  return {flags == kDialogQuestion ? kAnswerNo : kAnswerOk, ""};
}

}  // namespace pellora::platform
#endif
