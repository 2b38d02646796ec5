// The component table: the element node and native window of every control
// of the frame that is shown. An entry's position gives the control ID.
//
// There is one table for the process; it is filled while a frame is built and
// emptied whenever the frame is hidden or replaced. Windows exist only for
// the shown frame and the table owns them.
#pragma once

#include <cstdint>

#include "documents/forward.h"
#include "platform/window_system.h"

namespace tovrel {

constexpr int kMaxComponents = 50;
constexpr int kFirstControlId = 1310;
constexpr int kLastControlId = kFirstControlId + kMaxComponents - 1;  // 1359
constexpr int kNoControlId = -1;

struct Component {
  DomNode* node = nullptr;  // the element, or a panel's "BorderData" node
  platform::WindowHandle window = nullptr;
  int userData = 0;  // per-window data of the kind (1 marks a date field)
};

struct ComponentTable {
  Component entries[kMaxComponents];
  uint32_t count = 0;
};

// The process-wide table (read access for the frame code and tests).
const ComponentTable& GetComponentTable();

// The content window that frames are built in. The runtime installs it once
// the shell has created it; null until then.
void SetFormsContentWindow(platform::WindowHandle window);
// The installed content window, or null.
platform::WindowHandle GetFormsContentWindow();
// True when a content window is installed and is still a window.
bool ContentWindowExists();

// Appends node; returns its control ID (1310 + position) or kNoControlId
// when the table already holds kMaxComponents entries.
[[nodiscard]] int RegisterComponent(DomNode* node);
// Stores window in the entry of controlId; kFailed for an ID that names no
// entry in use.
int SetComponentWindow(int controlId, platform::WindowHandle window);
// Stores a kind's per-window data in the entry of controlId; kFailed for an
// ID that names no entry in use.
int SetComponentUserData(int controlId, int userData);
// The data stored for window's entry; 0 when window is in no entry.
int GetComponentUserData(platform::WindowHandle window);
// The window of node's entry; null when node has no entry, its entry has no
// window, or there is no content window.
platform::WindowHandle FindComponentWindow(const DomNode* node);
// The node of the first entry in use whose window is window; null if none.
DomNode* FindComponentNode(platform::WindowHandle window);
// The control ID of the entry whose window is window; kNoControlId if none.
int FindControlId(platform::WindowHandle window);

// Writes what the user typed and chose back into the nodes: text fields'
// `text`, check boxes' `selected`, combo boxes' `selectedItem`. Entries whose
// window is gone are skipped.
void SaveFrameState();
// Destroys every window still alive, clears all entries, count becomes 0.
void DestroyFrameWindows();
// Empties the table without touching windows (a frame that is being rebuilt).
void ResetComponentTable();

}  // namespace tovrel
