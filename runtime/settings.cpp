/*
 * Holds access to the settings and overrides them from environment variables. Each variable goes
 * through ReadText or ReadNumber, which leave the field as it was when the variable is unset or
 * unusable, so defaults and earlier values survive. Device and network values go straight into the
 * platform's own settings objects.
 */
#include "runtime/settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/code_page.h"
#include "platform/device_settings.h"
#include "platform/network_settings.h"
#include "runtime/runtime_layer_state.h"

namespace tovrel {
namespace {

Settings& Current() { return RuntimePart().settings; }

template <typename Number>
void ReadNumber(const char* variable, Number& field) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return;
  Number value{};
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // The whole text must be one number above zero: "500" is taken, while "500ms" stops at the "m",
  // and "0", "-5" or a value too large for the field's type changes nothing.
  if (ec == std::errc() && ptr == end && value > 0) field = value;
}

void ReadText(const char* variable, std::string& field) {
  // An empty variable counts as unset, so a field cannot be emptied this way.
  if (const char* text = std::getenv(variable); text != nullptr && *text != '\0') field = text;
}

}  // namespace

const Settings& GetSettings() { return Current(); }
Settings& MutableSettings() { return Current(); }

// Run this before StartRuntime, which passes the script, input-wait and table limits on as it
// starts.
void ApplySettingsFromEnvironment() {
  ReadText("TOVREL_START_URL", Current().startUrl);
  ReadText("TOVREL_CACHE_DIR", Current().cacheDirectory);
  ReadText("TOVREL_FILES_DIR", Current().filesDirectory);
  ReadNumber("TOVREL_SCRIPT_TIME_LIMIT_MS", Current().scriptTimeLimitMs);
  ReadNumber("TOVREL_INPUT_WAIT_LIMIT_MS", Current().inputWaitLimitMs);
  ReadNumber("TOVREL_SCRIPT_HEAP_LIMIT", Current().scriptHeapLimitBytes);
  ReadNumber("TOVREL_TABLE_MEMORY_LIMIT", Current().tableMemoryLimitBytes);
  platform::DeviceSettings& devices = platform::MutableDeviceSettings();
  ReadText("TOVREL_COM1", devices.com1Path);
  ReadText("TOVREL_COM2", devices.com2Path);
  platform::NetworkSettings& network = platform::MutableNetworkSettings();
  ReadNumber("TOVREL_CONNECT_TIMEOUT_MS", network.connectTimeoutMs);
  ReadNumber("TOVREL_RECEIVE_TIMEOUT_MS", network.receiveTimeoutMs);
  ReadNumber("TOVREL_EXCHANGE_DEADLINE_MS", network.exchangeDeadlineMs);
  ReadText("TOVREL_CA_FILE", network.caFile);
  ReadText("TOVREL_SCANNER", devices.scannerDevice);
  ReadText("TOVREL_SCANNER_LINE", devices.scannerLine);
  // The device's code page: a number the reader has a page for, else it
  // stays as it was.
  int codePage = 0;
  ReadNumber("TOVREL_CODE_PAGE", codePage);
  // Zero remains when the variable gave no usable number. The setting and the platform's code page
  // change together, so that they agree.
  if (std::optional<platform::CodePage> page = platform::CodePageNumbered(codePage)) {
    Current().codePage = *page;
    platform::SetDeviceCodePage(*page);
  }
}

}  // namespace tovrel
