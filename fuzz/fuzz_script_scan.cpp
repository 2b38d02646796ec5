// Any bytes as an application script, scanned as the linter scans it.
// Every name, text and call the scan reports lies inside the script, a
// call never has a negative argument count, and what holds the last "}"
// begins at or before it with what opens that kind of place.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/lint/script_scan.h"

namespace {

void CheckInside(std::string_view text, std::string_view part, size_t offset) {
  if (offset > text.size()) std::abort();
  if (!part.empty() && (part.data() < text.data() || part.data() + part.size() > text.data() + text.size())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200'000) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tovrel::lint::ScriptScan scan = tovrel::lint::ScanScript(text);
  for (const auto* list : {&scan.functions, &scan.declared, &scan.uses, &scan.strings}) {
    for (const tovrel::lint::ScriptName& name : *list) CheckInside(text, name.name, name.offset);
  }
  for (const tovrel::lint::MemberCall& call : scan.calls) {
    CheckInside(text, call.object, call.offset);
    CheckInside(text, call.method, call.offset);
    if (call.firstArgText) CheckInside(text, *call.firstArgText, call.offset);
    if (call.argCount < 0) std::abort();
    if (text.substr(call.offset, call.object.size()) != call.object) std::abort();
  }
  const size_t brace = text.rfind('}');
  if (brace != std::string_view::npos) {
    const tovrel::lint::PlaceInScript place = tovrel::lint::PlaceOf(text, brace);
    if (place.start > brace) std::abort();
    const std::string_view opens = text.substr(place.start, 2);
    switch (place.place) {
      case tovrel::lint::ScriptPlace::kCode:
        if (place.start != brace) std::abort();
        break;
      case tovrel::lint::ScriptPlace::kLineComment:
        if (opens != "//" || text.substr(place.start, brace - place.start).find('\n') != std::string_view::npos) {
          std::abort();
        }
        break;
      case tovrel::lint::ScriptPlace::kBlockComment:
        if (opens != "/*") std::abort();
        break;
      case tovrel::lint::ScriptPlace::kString:
        if (opens[0] != '"' && opens[0] != '\'') std::abort();
        break;
      case tovrel::lint::ScriptPlace::kRegExp:
        if (opens[0] != '/') std::abort();
        break;
    }
  }
  return 0;
}
