// What the network layer holds while the reader runs: the host the runtime
// hands in, the request state, the plain and secure reply records, the
// request parameters and the token table. One part of the Reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/net_host.h"
#include "net/reply_buffer.h"
#include "net/request_params.h"
#include "net/secure_transport.h"
#include "net/socket.h"
#include "platform/blocking_wait.h"
#include "platform/reader_part.h"

namespace tovrel {

// The plain reply being assembled or held (net/reply_buffer.cpp).
struct ReplyState {
  PlainReply reply;
  uint32_t capacityLimit = kMaxReplyCapacity;
  uint32_t received = 0;  // bytes held by the reply being assembled
};

// The secure transport's kept connection and its reply (net/secure_transport.cpp).
struct SecureState {
  SecureReply reply;
  void* handle = nullptr;
  std::string cause;
  long newConnections = 0;  // opened by the last exchange (0: a kept one served it)
  // The library's perform call is time spent waiting for the server.
  std::optional<platform::BlockingWait> serverWait;
};

// The tokens of the last Tokenize (net/token_table.cpp).
struct TokenTable {
  std::unique_ptr<char[]> text;
  std::unique_ptr<uint32_t[]> entries;  // offsets of token starts in text
  uint32_t count = 0;
  uint32_t capacity = 0;
};

struct NetState {
  static constexpr const char* kPartName = "net";

  NetHost quietHost;  // in use while the runtime has handed in none
  NetHost* host = &quietHost;
  HttpClientState http;
  ReplyState plain;
  SecureState secure;
  RequestParams params;
  TokenTable tokens;
  HostResolver resolverForTests = nullptr;  // net/socket.cpp
};

inline NetState& NetPart() { return platform::ReaderPart<NetState>(); }

}  // namespace tovrel
