#include "runtime/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "documents/document_store.h"
#include "runtime/runtime_state.h"

namespace tovrel {
namespace {

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory.empty() ? std::string(".") : directory;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      line += " | ";
    } else {
      line += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
  }
  return line;
}

std::string_view OrDash(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

// "(line N)" at the end of an engine's error text names the place without
// saying anything of the data.
std::string ScriptErrorPlace(std::string_view text) {
  size_t at = text.rfind("(line ");
  if (at == std::string_view::npos || text.back() != ')') return {};
  return " " + std::string(text.substr(at));
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

std::string WithoutUrlQueries(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t http = text.find("http://", i);
    size_t https = text.find("https://", i);
    size_t url = std::min(http, https);
    if (url == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t\r\n", url);
    if (end == std::string_view::npos) end = text.size();
    std::string_view whole = text.substr(url, end - url);
    size_t query = whole.find('?');
    out.append(text.substr(i, url - i));
    out.append(whole.substr(0, query));
    i = end;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string ErrorLogText(const platform::MessageRecord& record, std::string_view appName,
                         std::string_view eventSource) {
  std::string line = std::string(OrDash(appName)) + " " + std::string(OrDash(eventSource)) + " ";
  switch (record.origin) {
    case platform::MessageOrigin::kApplication:
      line += "box shown by " + std::string(OrDash(appName));
      break;
    case platform::MessageOrigin::kScriptError:
      line += "script error in " + std::string(OrDash(appName)) + ScriptErrorPlace(record.text);
      break;
    case platform::MessageOrigin::kReader:
      line += OneLine(WithoutUrlQueries(platform::FormatMessageRecord(record)));
      break;
  }
  return line;
}

void AppendErrorLog(const std::string& directory, std::string_view text) {
  std::error_code error;
  std::filesystem::create_directories(directory.empty() ? "." : directory, error);
  const std::string path = JoinPath(directory, kErrorLogName);
  std::string line = TimeStamp() + " " + std::string(text) + "\n";
  uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size + line.size() > kErrorLogCapacity) {
    std::filesystem::rename(path, JoinPath(directory, kErrorLogPreviousName), error);
  }
  // Only the user reads what went wrong in their applications.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  ::close(fd);
}

void StartErrorLog() {
  platform::SetMessageObserver([](const platform::MessageRecord& record) {
    AppendErrorLog(GetCacheDirectory(), ErrorLogText(record, GetCurrentAppName(), GetEventSourceName()));
  });
}

void StopErrorLog() { platform::SetMessageObserver({}); }

}  // namespace tovrel
