// The bar-code scanner behind the `symbol` object: the script's side
// (ScannerState) and the device layer that fills it.
//
// Devices, chosen by the TOVREL_SCANNER setting:
//   - a path: a line scanner (serial or USB CDC-ACM), one scan per line,
//     line settings from TOVREL_SCANNER_LINE; pictures are offered too;
//   - "picture": pictures only (the pop-up menu's "Scan from picture...");
//   - unset: no scanner; opening fails silently and no scan ever arrives.
// Scans from any source are queued under a lock and announced with a posted
// message; the user-interface thread takes them from the message loop,
// replaces scannedData and calls the function named by SetScanProc.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

// Object and function names of SetScanProc hold 1 to 64 characters.
constexpr size_t kMaxScanNameChars = 64;
// Scans waiting for the message loop; more are dropped until it catches up.
constexpr size_t kMaxPendingScans = 64;
// The scanner setting that offers pictures without a line scanner.
constexpr std::string_view kPictureScanner = "picture";

struct ScannerState {
  std::string scanObject;    // empty until SetScanProc
  std::string scanFunction;  // empty until SetScanProc
  std::optional<std::string> scannedData;  // the last scan; none at start and after open and close
};

ScannerState& GetScannerState();

// Device layer. Opens the configured scanner: 0, or 1 when none is configured
// or its line cannot be opened (silent). Opening an open scanner keeps it.
int OpenScannerDevice();
// Stops the line's reader and closes it, drops scans not yet delivered; 0.
int CloseScannerDevice();
// True between a successful open and the close.
bool IsScannerOpen();

// Queues a scan and posts the message that delivers it. Callable from any
// thread; ignored while the scanner is closed and when the text is empty.
void PushScan(std::string text);
// Reads the code in the picture at path and queues its text; false (nothing
// queued) when the scanner is closed, the file is no picture or holds no code.
bool ScanPicture(const std::string& path);
// User-interface thread, on the scan message: each queued scan replaces
// scannedData, then the registered function is called through
// CallScriptFunction (not when no function is registered).
void DeliverPendingScans();

// The script methods' operations, shared with the application close.
void OpenScanner();
void CloseScanner();

}  // namespace tovrel
