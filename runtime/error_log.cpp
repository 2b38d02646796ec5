#include "runtime/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "documents/document_store.h"
#include "platform/code_page.h"
#include "platform/local_files.h"
#include "runtime/runtime_state.h"

namespace tovrel {
namespace {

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

namespace {

// Where the next http:// or https:// URL (scheme in any case) begins at or
// after from, and the length of its scheme with "://"; npos when none.
size_t FindUrl(std::string_view text, size_t from, size_t* schemeLength) {
  for (size_t at = text.find("://", from); at != std::string_view::npos; at = text.find("://", at + 1)) {
    for (std::string_view scheme : {std::string_view("https"), std::string_view("http")}) {
      if (at < scheme.size() || at - scheme.size() < from) continue;
      const size_t begin = at - scheme.size();
      bool same = true;
      for (size_t i = 0; i < scheme.size(); ++i) {
        same = same && std::tolower(static_cast<unsigned char>(text[begin + i])) == scheme[i];
      }
      if (same) {
        *schemeLength = scheme.size() + 3;
        return begin;
      }
    }
  }
  return std::string_view::npos;
}

// One URL without what may hold a secret or a session: the user name and
// password before "@", the parameters after ";" in each path segment, the
// query and the fragment. Scheme, host, port and path stay.
std::string UrlWithoutSecrets(std::string_view url, size_t schemeLength) {
  std::string out(url.substr(0, schemeLength));
  std::string_view rest = url.substr(schemeLength);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  out += authority;
  std::string_view path = rest.substr(authorityEnd);
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  bool inParameters = false;
  for (char c : path) {
    if (c == '/') inParameters = false;
    else if (c == ';') inParameters = true;
    if (!inParameters) out += c;
  }
  return out;
}

}  // namespace

std::string WithoutUrlSecrets(std::string_view text) {
  std::string out;
  size_t i = 0;
  size_t schemeLength = 0;
  for (size_t url = FindUrl(text, 0, &schemeLength); url != std::string_view::npos;
       url = FindUrl(text, i, &schemeLength)) {
    out.append(text.substr(i, url - i));
    // A password may hold a blank: the user name and password end at the last
    // "@" before the host's end, looked for up to the end of the line.
    size_t host = url + schemeLength;
    const size_t hostEnd = std::min(text.find_first_of("/?#\r\n", host), text.size());
    if (size_t at = text.substr(host, hostEnd - host).rfind('@'); at != std::string_view::npos) host += at + 1;
    size_t end = text.find_first_of(" \t\r\n", host);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(url, schemeLength));
    out.append(UrlWithoutSecrets(text.substr(host, end - host), 0));
    i = end;
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string ErrorLogText(const platform::MessageRecord& record, std::string_view appName,
                         std::string_view eventSource) {
  const std::string_view source = record.source == platform::MessageSource::kShell ? kShellSourceName : eventSource;
  std::string line = std::string(OrDash(appName)) + " " + std::string(OrDash(source)) + " ";
  switch (record.origin) {
    case platform::MessageOrigin::kApplication:
      line += "box shown by " + std::string(OrDash(appName));
      break;
    case platform::MessageOrigin::kScriptError:
      line += "script error in " + std::string(OrDash(appName)) + ScriptErrorPlace(record.text);
      break;
    case platform::MessageOrigin::kReader:
      line += OneLine(WithoutUrlSecrets(platform::FormatMessageRecord(record)));
      break;
  }
  return line;
}

void AppendErrorLog(const std::string& directory, std::string_view text) {
  std::error_code error;
  if (!directory.empty() && !std::filesystem::is_directory(directory, error)) {
    std::filesystem::create_directories(std::filesystem::path(directory).parent_path(), error);
    ::mkdir(directory.c_str(), kStoreDirectoryMode);
  }
  const std::string path = platform::JoinPath(directory, kErrorLogName);
  std::string line = TimeStamp() + " " + std::string(text) + "\n";
  uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size + line.size() > kErrorLogCapacity) {
    std::filesystem::rename(path, platform::JoinPath(directory, kErrorLogPreviousName), error);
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
    // The log is read as UTF-8; its texts are the reader's 8-bit ones.
    AppendErrorLog(GetCacheDirectory(),
                   platform::EightBitToUtf8(ErrorLogText(record, GetCurrentAppName(), GetEventSourceName())));
  });
}

void StopErrorLog() { platform::SetMessageObserver({}); }

}  // namespace tovrel
