// The runner's side of the mocked devices: lines sent from and expected at
// the serial ports of the run, and pictures given to the scanner.
#pragma once

#include <optional>
#include <string>

#include "shell/actions_file.h"
#include "shell/runner_failure.h"

namespace tovrel::headless {

// `serial PORT TEXT`: the device on a mocked port sends TEXT.
void Serial(const Action& action, std::optional<Failure>* failure);
// `expect serial PORT TEXT`: what the application sent to the port.
void ExpectSerial(const Action& action, std::optional<Failure>* failure);
// `scan-picture FILE`: the open scanner reads the picture at path.
void ScanPictureFile(const std::string& path, std::optional<Failure>* failure);

}  // namespace tovrel::headless
