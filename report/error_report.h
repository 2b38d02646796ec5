// Numbered error boxes: every place that fails has its own fixed number,
// so a user's report names the place.
#pragma once

namespace tovrel {

// Box with text = message, caption "Error #<number>", error icon.
void ReportError(int number, const char* message);

// Box with text "Error #<number>" and the default caption, error icon.
void ReportErrorNumber(int number);

// Box with text = message, a line feed and detail; caption as ReportError.
// A null message gives ReportErrorNumber; a null detail gives ReportError.
void ReportErrorDetail(int number, const char* message, const char* detail);

}  // namespace tovrel
