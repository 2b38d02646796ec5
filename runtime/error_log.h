// The operator's record of what went wrong: every error and information box,
// one line each with the time, the application and the event source, in
// "tovrel.log" of the store directory. It never holds what users typed or
// servers sent: URLs lose their user names, passwords, path parameters,
// queries and fragments, and texts written by an application
// are logged only as the fact that it showed a box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/message_box.h"

namespace tovrel {

constexpr std::string_view kErrorLogName = "tovrel.log";
constexpr std::string_view kErrorLogPreviousName = "tovrel.log.1";
// Past this size the log becomes tovrel.log.1 (replacing the one before) and
// a new log begins, so the two never take more than twice this.
constexpr size_t kErrorLogCapacity = 1024 * 1024;

// The source of a box of the shell's own (the pop-up menu's commands), in
// place of an element's name.
constexpr std::string_view kShellSourceName = "(shell)";

// The log line of one box, without time and line end: "APP SOURCE TEXT",
// with "-" for an empty application or source and line breaks folded.
std::string ErrorLogText(const platform::MessageRecord& record, std::string_view appName,
                         std::string_view eventSource);

// text with what may hold a secret cut from every http:// and https:// URL
// in it (a URL ends at the next blank): the user name and password, the
// path parameters (";session=..."), the query and the fragment.
std::string WithoutUrlSecrets(std::string_view text);

// Appends "TIME TEXT" to the log in directory, rotating it first when the
// line would take it past the capacity. Failures are silent: the log must
// never stop the reader.
void AppendErrorLog(const std::string& directory, std::string_view text);

// Logs every box shown from now on into the current store directory.
void StartErrorLog();
void StopErrorLog();

}  // namespace tovrel
