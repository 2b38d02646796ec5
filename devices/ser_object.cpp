#include "devices/ser_object.h"

#include <optional>
#include <string>

#include "devices/serial_port.h"

namespace tovrel {
namespace {

// Argument index, or the default when the script passed fewer arguments.
int IntegerArg(const HostCall& call, int index, int fallback) {
  return call.ArgCount() > index ? call.ArgInteger(index) : fallback;
}

// The first character of a text argument; fallback when there is none.
char FirstCharArg(const HostCall& call, int index, char fallback) {
  if (call.ArgCount() <= index) return fallback;
  const std::optional<std::string> text = call.ArgScalarText(index);
  return text && !text->empty() ? (*text)[0] : fallback;
}

void Open(HostCall& call) {
  const int port = IntegerArg(call, 0, 0);
  LineSettings settings;
  // The rate is checked whole against the rates the line takes, so that a huge
  // or fractional number is refused rather than wrapped into a valid one.
  if (call.ArgCount() > 1) settings.baudRate = call.ArgNumber(1);
  settings.byteSize = IntegerArg(call, 2, 8);
  settings.twoStopBits = IntegerArg(call, 3, 1) == 2;
  settings.evenParity = FirstCharArg(call, 4, 'n') == 'e';
  // The flow argument (5) is read by nothing: flow control is always off.
  OpenSerialPort(port, settings);
}

void Close(HostCall&) { CloseSerialPort(); }

void Send(HostCall& call) {
  std::optional<std::string> text = call.ArgScalarText(0);
  if (!text) return;
  // The text's bytes up to its end, as a zero-terminated text would give them.
  if (size_t zero = text->find('\0'); zero != std::string::npos) text->resize(zero);
  SendSerialPort(*text);
}

void Receive(HostCall& call) { call.ReturnText(ReceiveSerialPort()); }

constexpr HostMethod kSerMethods[] = {
    {"Open", Open, 0, 6, "nothing; box 5831 to 5833 when the port cannot be opened"},
    {"Close", Close, 0, 0, "nothing"},
    {"Send", Send, 1, 1, "nothing"},
    {"Receive", Receive, 0, 2, "string: the bytes received since the last Receive"},
};

}  // namespace

const HostTable& SerObjectTable() {
  static constexpr HostTable table{"ser", HostObjectKind::kSingleton, kSerMethods};
  return table;
}

}  // namespace tovrel
