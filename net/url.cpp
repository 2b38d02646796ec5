#include "net/url.h"

namespace tovrel {

bool IsSecureUrl(std::string_view url) { return url.starts_with("https://"); }

bool IsRemoteUrl(std::string_view location) {
  return (location.starts_with("http://") && location.size() > 7) || (IsSecureUrl(location) && location.size() > 8);
}

bool ParseHttpUrl(std::string_view url, std::string* host, std::string* path, int* port) {
  *port = 80;
  host->clear();
  path->clear();
  // Script texts end at their first zero byte.
  url = url.substr(0, url.find('\0'));
  if (url.empty() || url.size() >= kUrlAreaBytes) return false;
  // The URL goes into the request line: a line break there would let it add
  // header lines of its own.
  if (url.find_first_of("\r\n") != std::string_view::npos) return false;
  size_t i = 0;
  if (url.starts_with("http://")) {
    i = 7;
  } else if (IsSecureUrl(url)) {
    i = 8;
    *port = kDefaultSecurePort;
  }
  const size_t hostStart = i;
  size_t hostEnd = url.size();
  size_t portStart = std::string_view::npos;
  std::string_view rest;
  for (; i < url.size(); ++i) {
    const char c = url[i];
    if (portStart == std::string_view::npos) {
      if (c == ':') {
        hostEnd = i;
        portStart = i + 1;
      } else if (c == '/') {
        hostEnd = i;
        rest = url.substr(i + 1);
        break;
      }
    } else if (c == '/') {
      rest = url.substr(i + 1);
      break;
    }
  }
  if (portStart != std::string_view::npos) {
    // The port is the leading digits of its text, as atoi reads it.
    const size_t portEnd = i;
    int value = 0;
    for (size_t k = portStart; k < portEnd && url[k] >= '0' && url[k] <= '9' && value <= 65535; ++k) {
      value = value * 10 + (url[k] - '0');
    }
    *port = value;
  }
  const std::string_view hostText = url.substr(hostStart, hostEnd - hostStart);
  if (hostText.size() >= kHostAreaBytes) return false;
  host->assign(hostText);
  path->assign("/");
  path->append(rest.substr(0, kPathAreaBytes - 2));
  return true;
}

}  // namespace tovrel
