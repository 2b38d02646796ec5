#include "media/file_object.h"

#include <optional>
#include <string>

#include "media/output_file.h"

namespace tovrel {
namespace {

// The name argument as text: strings, numbers and booleans have one; a
// missing argument, null and objects give none, so no object's own text
// decides which file is touched.
std::optional<std::string> NameArgument(const HostCall& call) {
  if (call.ArgCount() == 0) return std::nullopt;
  std::optional<std::string> name = call.ArgScalarText(0);
  if (!name || name->empty()) return std::nullopt;
  return name;
}

void FileOpen(HostCall& call) {
  std::optional<std::string> name = NameArgument(call);
  call.ReturnBoolean(name && OpenOutputFile(*name));
}

void FileClose(HostCall&) { CloseOutputFile(); }

void FileWrite(HostCall& call) {
  std::optional<std::string> text = call.ArgCount() > 0 ? call.ArgScalarText(0) : std::nullopt;
  if (!text) return call.ReturnBoolean(false);
  // The text's bytes up to its terminating zero, without a line end.
  if (size_t zero = text->find('\0'); zero != std::string::npos) text->resize(zero);
  call.ReturnBoolean(WriteOutputFile(text->data(), text->size()));
}

void FileExistsMethod(HostCall& call) {
  std::optional<std::string> name = NameArgument(call);
  call.ReturnBoolean(name && FileExists(*name));
}

constexpr HostMethod kFileMethods[] = {
    {"Open", FileOpen, 0, 1, "boolean: whether the file was opened"},
    {"Close", FileClose, 0, 0, "nothing"},
    {"Write", FileWrite, 0, 1, "boolean: whether the text was written"},
    {"Exists", FileExistsMethod, 0, 1, "boolean: whether the file exists"},
};

}  // namespace

const HostTable& TvrFileObjectTable() {
  static constexpr HostTable table{"tvrfile", HostObjectKind::kSingleton, kFileMethods};
  return table;
}

}  // namespace tovrel
