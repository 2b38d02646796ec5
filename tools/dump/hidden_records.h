// Readable forms of the hidden binary records the system keeps on nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel::dump {

// Turns the bytes of one hidden record into a one-line text; nullopt when the
// bytes do not have the record's shape.
using RecordDecoder = std::optional<std::string> (*)(const unsigned char* data, uint32_t size);

struct HiddenRecord {
  std::string_view name;  // the attribute name, compared exactly
  RecordDecoder decode;
};

// The decoded form of the record named name, or nullopt for records the tool
// does not know or bytes that do not fit.
std::optional<std::string> DecodeHiddenRecord(std::string_view name, const unsigned char* data, uint32_t size);

}  // namespace tovrel::dump
