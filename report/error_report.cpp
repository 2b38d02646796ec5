/*
 * Shows numbered error boxes through platform::ShowMessage, which gets the number both as text and
 * as an argument; the detailed form falls back on the two simpler ones.
 */
#include "report/error_report.h"

#include <string>

#include "platform/message_box.h"

namespace tovrel {

void ReportError(int number, const char* message) {
  // A null message leaves the text empty; the caption still names the number.
  platform::ShowMessage(message ? message : "", "Error #" + std::to_string(number),
                        platform::MessageIcon::kError, number);
}

void ReportErrorNumber(int number) {
  platform::ShowMessage("Error #" + std::to_string(number), "Error", platform::MessageIcon::kError, number);
}

void ReportErrorDetail(int number, const char* message, const char* detail) {
  // Tested before detail, so a null message drops the detail too; std::string below must not be
  // built from null.
  if (message == nullptr) return ReportErrorNumber(number);
  if (detail == nullptr) return ReportError(number, message);
  std::string text = message;
  text += '\n';
  text += detail;
  ReportError(number, text.c_str());
}

}  // namespace tovrel
