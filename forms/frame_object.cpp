/*
 * Connects the script's frame object to the frame routines. Each method first resolves the call to
 * its frame node and returns without effect when there is none; the work itself happens in the
 * frame and status strip code. The method table ties script names to these functions and their
 * argument counts.
 */
#include "forms/frame_object.h"

#include <optional>
#include <string>

#include "forms/component_table.h"
#include "forms/frame.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

void FrameSetVisible(HostCall& call) {
  DomNode* frame = GetHostRecord(call);
  if (frame == nullptr) return;
  // Only a boolean true shows the frame: a number such as 1 counts as false and hides.
  bool visible = call.ArgType(0) == ScriptType::kBoolean && call.ArgBoolean(0);
  SetFrameVisible(frame, visible ? Visibility::kShown : Visibility::kHidden);
}

void FrameSetTitle(HostCall& call) {
  DomNode* frame = GetHostRecord(call);
  if (frame == nullptr || !call.ArgIsText(0)) return;
  SetFrameTitle(frame, call.ArgText(0).c_str());
}

void FrameSetMessage(HostCall& call) {
  if (GetHostRecord(call) == nullptr || call.ArgCount() < 1) return;
  std::string text = call.ArgText(0);
  // The frame object is only checked for existence, since storing goes by the current frame; the
  // strip is then updated separately with the same text.
  SetFrameMessage(text.c_str());
  SetStatusMessage(text.c_str());
}

void FrameGetFocusComponentName(HostCall& call) {
  if (GetHostRecord(call) == nullptr) return;
  std::optional<std::string> name = GetFocusComponentName();
  if (name) call.ReturnText(*name);
}

void FrameRepaint(HostCall& call) {
  if (GetHostRecord(call) == nullptr) return;
  platform::WindowHandle content = GetFormsContentWindow();
  if (content != nullptr) platform::Windows().UpdateWindow(content);
}

constexpr HostMethod kFrameMethods[] = {
    {"SetVisible", FrameSetVisible, 1, 1, "nothing"},
    {"SetTitle", FrameSetTitle, 1, 1, "nothing"},
    {"SetMessage", FrameSetMessage, 1, 1, "nothing: the message shows in the status strip"},
    {"GetFocusComponentName", FrameGetFocusComponentName, 0, 0, "string: the name of the control with the focus, \"\" for none"},
    {"Repaint", FrameRepaint, 0, 0, "nothing"},
};

}  // namespace

const HostTable& FrameClassTable() {
  static constexpr HostTable table{"frame", HostObjectKind::kClass, kFrameMethods};
  return table;
}

}  // namespace tovrel
