// What the runtime holds while the reader runs: its record (the current
// application, document and event source), the settings in force, the steps
// an application's close takes, the application manager's pending name, the
// rights counters, and the hosts it hands to the layers below. One part of
// the Reader.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/reader_part.h"
#include "runtime/app_rights.h"
#include "runtime/closing.h"
#include "runtime/runtime_hosts.h"
#include "runtime/runtime_state.h"
#include "runtime/settings.h"

namespace tovrel {

struct RuntimeLayerState {
  static constexpr const char* kPartName = "runtime";

  RuntimeState record;
  Settings settings;
  ClosingSteps readerSteps;  // in use while no others are installed
  ClosingSteps* closingSteps = &readerSteps;
  int instructionNesting = 0;  // instruction lists run inside one another
  std::string pendingAppName;  // the application being fetched
  // The rights: installs made per application this run, the store's size
  // ceiling, and the applications on whose behalf code runs (innermost last).
  std::map<std::string, int, std::less<>> installCounts;
  uint64_t maxStoreBytes = kMaxStoreBytes;
  std::vector<std::string> actingFor;
  RuntimeNetHost netHost;
  RuntimeDeviceHost deviceHost;
  RuntimeMediaHost mediaHost;
};

inline RuntimeLayerState& RuntimePart() { return platform::ReaderPart<RuntimeLayerState>(); }

}  // namespace tovrel
