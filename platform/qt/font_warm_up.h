// The font configuration read on a thread of its own while the toolkit starts.
//
// The first font the toolkit looks up has the system's font configuration
// loaded first (its files parsed, its caches mapped): a few milliseconds of
// every start, spent before the first window can be drawn. Nothing needs it
// while the application object is made, so it is read beside that instead.
#pragma once

#include <thread>

namespace tovrel::platform {

class FontConfigWarmUp {
 public:
  // Starts reading the configuration.
  FontConfigWarmUp();
  // Waits for it, as Wait does.
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Returns once the configuration is read; call it before the first font is
  // looked up (the window system's fonts), so that the lookup never reads it too.
  void Wait();

 private:
  std::thread reader_;
};

}  // namespace tovrel::platform
