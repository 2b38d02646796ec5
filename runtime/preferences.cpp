#include "runtime/preferences.h"

#include "report/error_report.h"
#include "runtime/runtime_state.h"

namespace tovrel {

int GetPreferenceValue(std::string_view key, std::string& value, size_t capacity) {
  value.clear();
  const DomNode* root = GetRuntimeState().currentDocument;
  const DomNode* attribute = root != nullptr ? FindAttribute(root, key) : nullptr;
  if (attribute == nullptr) {
    ReportErrorNumber(5080);
    return 1;
  }
  // A value longer than the caller's buffer is cut to fit it.
  std::string_view text = attribute->textView();
  if (capacity == 0) return 0;
  value.assign(text.substr(0, capacity - 1));
  return 0;
}

namespace {

void GetPreference(HostCall& call) {
  if (!call.ArgIsText(0)) return;
  std::string value;
  if (GetPreferenceValue(call.ArgText(0), value, kPreferenceValueCapacity) != 0) {
    // A key the script made up may be of any length; the box shows what a key can be.
    std::string key = call.ArgText(0);
    if (key.size() >= kPreferenceValueCapacity) key = key.substr(0, kPreferenceValueCapacity - 1) + "...";
    ReportErrorDetail(5025, "Preference was not found", key.c_str());
    return;
  }
  call.ReturnText(value);
}

// Configuration values belong to the installed configuration; scripts cannot change them.
void SetPreference(HostCall&) {}

constexpr HostMethod kPreferenceMethods[] = {
    {"GetPreference", GetPreference, 1, 1, "string: the key's value in the configuration; box 5025 when it has none"},
    {"SetPreference", SetPreference, 2, 2, "nothing"},
};

}  // namespace

const HostTable& PreferenceObjectTable() {
  static constexpr HostTable table{"preference", HostObjectKind::kSingleton, kPreferenceMethods};
  return table;
}

}  // namespace tovrel
