/*
 * Keeps the title strip's text and window in the shell's shared state and passes each title change
 * on to the window.
 */
#include "shell/title_strip.h"

#include "documents/dom_tree.h"
#include "shell/shell_state.h"

namespace tovrel {
namespace {

TitleStrip& Strip() { return ShellPart().titleStrip; }

}  // namespace

void SetTitleWindow(platform::WindowHandle window) { Strip().window = window; }

platform::WindowHandle GetTitleWindow() { return Strip().window; }

void SetTitleStrip(const char* text) {
  TitleStrip& strip = Strip();
  if (!text) {
    strip.text.clear();
  } else if (std::string doubled = DoubleAmpersands(text); doubled.size() < kTitleCapacity) {
    strip.text = std::move(doubled);
  }
  // The text is already stored by now, so a title set before the window exists can still be read
  // through GetTitleText.
  if (!strip.window) return;
  platform::Windows().SetWindowText(strip.window, strip.text);
  platform::Windows().Invalidate(strip.window, platform::Erase::kBackground);
}

const std::string& GetTitleText() { return Strip().text; }

}  // namespace tovrel
