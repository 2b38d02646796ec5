// The URLs the transports fetch: which ones are remote or secure, and how
// one splits into host, port and path. Both transports parse with these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

// URLs must be shorter than this.
constexpr size_t kUrlAreaBytes = 256;
// Host names have at most kHostAreaBytes - 1 characters.
constexpr size_t kHostAreaBytes = 256;
// Paths are "/" followed by at most kPathAreaBytes - 2 characters.
constexpr size_t kPathAreaBytes = 256;
// The request area: request line, header lines and body together.
constexpr size_t kRequestAreaBytes = 35'000;

// Port of https:// URLs that name none, and of every secure-kind exchange.
constexpr int kDefaultSecurePort = 443;

// True for the URLs the transports fetch: "http://" or "https://" followed by
// at least one character. Everything else names a local file.
bool IsRemoteUrl(std::string_view location);

// True when the URL begins with "https://".
bool IsSecureUrl(std::string_view url);

// Splits "http://host:port/path" or "https://host:port/path" (the scheme is
// optional; without a port, 80, or kDefaultSecurePort for https://); true on
// success. path always starts with "/" and keeps the query text. URLs with a
// carriage return or line feed are refused.
bool ParseHttpUrl(std::string_view url, std::string* host, std::string* path, int* port);

}  // namespace tovrel
