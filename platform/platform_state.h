// What the platform seams hold while the reader runs: the window system and
// the boxes, the installed presenters, the waits on the user and on servers,
// the network and device settings and the device's code page. One part of
// the Reader.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/accessibility_info.h"
#include "platform/blocking_wait.h"
#include "platform/code_page.h"
#include "platform/date_dialog.h"
#include "platform/device_settings.h"
#include "platform/input_wait.h"
#include "platform/message_box.h"
#include "platform/network_settings.h"
#include "platform/reader_part.h"
#include "platform/window_system.h"

namespace tovrel::platform {

// How long input has waited behind posted work (platform/input_wait.cpp).
struct InputWaitState {
  int limitMs = 10'000;
  std::function<void()> overdue;
  bool turnsBetweenMessages = true;
  bool waiting = false;                     // a stretch is going on
  InputWaitClock::time_point stretchStart;  // when input began to wait
  InputWaitClock::duration blockedAtStart{};
  InputWaitClock::time_point lastStart;     // when the latest posted message began
  InputWaitClock::duration uncounted{};     // of the stretch: the reader's own work
  int depth = 0;                            // posted messages delivered inside one another
};

// The waits on the user or a server (platform/blocking_wait.cpp).
struct BlockingWaitState {
  BlockingWaitHooks hooks;
  int depth = 0;
  std::chrono::steady_clock::duration blockedBefore{};  // of the waits that are over
  std::chrono::steady_clock::time_point waitBegan;
};

struct PlatformState {
  static constexpr const char* kPartName = "platform";

  WindowSystem noWindows;  // in use while no window system is installed
  WindowSystem* windows = &noWindows;
  WindowEvents events;
  MessagePresenter presenter;
  MessagePresenter observer;
  std::vector<MessageRecord> records;  // every box since the last ClearRecordedMessages
  DateDialogPresenter datePresenter;
  AccessibilityHooks accessibility;
  InputWaitState inputWait;
  BlockingWaitState blockingWait;
  NetworkSettings network;
  DeviceSettings devices;
  // Read by the devices' reader threads too.
  std::atomic<CodePage> codePage{kDefaultCodePage};
};

inline PlatformState& PlatformPart() { return ReaderPart<PlatformState>(); }

}  // namespace tovrel::platform
