/*
 * Gives scripts their access to the scanner: a constant table maps script names to small adapters,
 * which forward to the scanner calls or work on the one shared scanner state. Arguments are
 * checked here, so the names this code puts into that state are non-empty and within the length
 * limit.
 */
#include "devices/symbol_object.h"

#include <optional>
#include <string>

#include "devices/scanner.h"
#include "report/error_report.h"

namespace tovrel {
namespace {

void OpenScannerMethod(HostCall&) { OpenScanner(); }

void CloseScannerMethod(HostCall&) { CloseScanner(); }

void GetScannedData(HostCall& call) {
  const std::optional<std::string>& data = GetScannerState().scannedData;
  // With no scan stored, the script gets an empty string, not an error.
  if (!data) return call.ReturnText("");
  // The stored text ends at its first zero byte.
  call.ReturnText(std::string_view(*data).substr(0, data->find('\0')));
}

void SetScanProc(HostCall& call) {
  // The object name is checked completely before the function name is read.
  const std::optional<std::string> object = call.ArgScalarText(0);
  if (!object) return ReportError(5841, "SetScanProc argument 0 invalid");
  if (object->empty() || object->size() > kMaxScanNameChars) {
    return ReportError(5842, "SetScanProc argument 0 invalid");
  }
  const std::optional<std::string> function = call.ArgScalarText(1);
  if (!function) return ReportError(5843, "SetScanProc argument 1 invalid");
  if (function->empty() || function->size() > kMaxScanNameChars) {
    return ReportError(5844, "SetScanProc argument 1 invalid");
  }
  // Reached only when both names passed, so a refused call leaves the earlier pair whole instead
  // of mixing a new object with an old function.
  ScannerState& state = GetScannerState();
  state.scanObject = *object;
  state.scanFunction = *function;
}

constexpr HostMethod kSymbolMethods[] = {
    {"OpenScanner", OpenScannerMethod, 0, 0, "nothing"},
    {"CloseScanner", CloseScannerMethod, 0, 0, "nothing"},
    {"GetScannedData", GetScannedData, 0, 0, "string: the last scan"},
    {"SetScanProc", SetScanProc, 2, 2, "nothing"},
};

}  // namespace

const HostTable& SymbolObjectTable() {
  static constexpr HostTable table{"symbol", HostObjectKind::kSingleton, kSymbolMethods};
  return table;
}

}  // namespace tovrel
