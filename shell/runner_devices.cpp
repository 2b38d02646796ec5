/*
 * Carries out the runner's serial and scanner actions against this run's devices. Both serial
 * actions first turn a port word into a mocked port number through one shared check, then send a
 * line as the device or compare what the application sent. Results come back only through the
 * failure pointer, which is left untouched on success.
 */
#include "shell/runner_devices.h"

#include <fstream>
#include <string_view>

#include "devices/scanner.h"
#include "devices/serial_mock.h"
#include "devices/serial_port.h"
#include "shell/app_menus.h"
#include "shell/expect_report.h"

namespace tovrel::headless {
namespace {

// COM1 is port 0, COM2 port 1; none for other words.
std::optional<int> PortOf(std::string_view word) {
  if (word == "COM1") return 0;
  if (word == "COM2") return 1;
  return std::nullopt;
}

// An empty result means the failure is already filled in, so callers just return. A real port is
// refused, which keeps a run from talking to hardware set in the environment.
std::optional<int> MockedPortOf(std::string_view word, std::optional<Failure>* failure) {
  std::optional<int> port = PortOf(word);
  if (!port) {
    *failure = Failure{"a port is COM1 or COM2, not " + QuoteText(word)};
  } else if (!IsMockedPort(*port)) {
    *failure = Failure{std::string(word) + " is " + SerialPortPath(*port) + " from the environment, not a line of this run"};
    port.reset();
  }
  return port;
}


}  // namespace

void Serial(const Action& action, std::optional<Failure>* failure) {
  std::optional<int> port = MockedPortOf(action.target, failure);
  if (!port) return;
  std::string error;
  if (!SendFromDevice(*port, action.text, &error)) *failure = Failure{error};
}

void ExpectSerial(const Action& action, std::optional<Failure>* failure) {
  // "COM1 TEXT": the port, one blank, then what the application sent.
  const size_t blank = action.text.find(' ');
  const std::string word = action.text.substr(0, blank);
  // "COM1 OK 5" splits at index 4 into "COM1" and "OK 5", so later blanks stay in the text.
  // Without a blank the whole text is the port and nothing is expected to have been sent.
  const std::string wanted = blank == std::string::npos ? std::string() : action.text.substr(blank + 1);
  std::optional<int> port = MockedPortOf(word, failure);
  if (!port) return;
  const std::string sent = TakeSentToDevice(*port, wanted);
  if (sent == wanted) return;
  *failure = Failure{"expect failed: serial " + word + ": wanted " + QuoteText(wanted) + ", got " + QuoteText(sent),
                     Failure::Kind::kMismatch};
}

void ScanPictureFile(const std::string& path, std::optional<Failure>* failure) {
  if (!IsScannerOpen()) {
    *failure = Failure{std::string("the scanner is not open, so the menu has no ") + QuoteText(kScanPictureText)};
    return;
  }
  // The stream is opened only to test that the file can be read.
  if (!std::ifstream(path, std::ios::binary)) {
    *failure = Failure{"cannot read " + QuoteText(path)};
    return;
  }
  // A picture without a code scans nothing, as in the device window.
  ScanPicture(path);
}

}  // namespace tovrel::headless
