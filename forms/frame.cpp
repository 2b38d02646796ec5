/*
 * Puts a frame into the content window and takes it away again. SetFrameVisible saves and destroys
 * what is shown, then ShowFrame computes the geometry if the frame has none stored, creates the
 * windows and sets the title. RelayoutFrame computes the geometry again for windows that exist.
 * The current frame and the pending relayout request live in FormsPart(), where the title, message
 * and instruction functions find them.
 */
#include "forms/frame.h"

#include <string>

#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/container_layout.h"
#include "forms/forms_environment.h"
#include "forms/forms_state.h"
#include "forms/instruction_params.h"
#include "report/error_report.h"
#include "widgets/status_strip.h"
#include "widgets/toolkit.h"

namespace tovrel {
namespace {

void RepaintContent() {
  platform::WindowHandle content = GetFormsContentWindow();
  if (content != nullptr) platform::Windows().Invalidate(content, platform::Erase::kBackground);
}

// The frame's grid computed and arranged into the content area, stored as
// "Layout!".
void ComputeFrameLayout(DomNode* frame, int* preferredWidth, int* preferredHeight) {
  LayoutInfo info;
  ComputeLayout(frame, &info, preferredWidth, preferredHeight);
  // ArrangeLayout gets only the frame and info, so both the preferred and the target size must be
  // in info before the call.
  info.preferredWidth = *preferredWidth;
  info.preferredHeight = *preferredHeight;
  info.targetWidth = GetContentWidth();
  info.targetHeight = GetContentHeight();
  ArrangeLayout(frame, &info);
  StoreLayout(frame, info);
}

// The title as shown: none when missing or too long for its buffer.
void ShowTitleOf(const DomNode* frame) {
  std::string title;
  if (GetAttribute(frame, "title", title, kFrameTitleCapacity) == kOk) {
    FormsSetTitleStrip(title.c_str());
  } else {
    FormsSetTitleStrip(nullptr);
  }
}

}  // namespace

DomNode* GetCurrentFrame() { return FormsPart().currentFrame; }

void SetCurrentFrame(DomNode* frame) { FormsPart().currentFrame = frame; }

// Saving comes first because typed text is held by the windows until it is written back.
void HideShownFrame() {
  SaveFrameState();
  DestroyFrameWindows();
}

void ShowFrame(DomNode* frame, Visibility visibility) {
  // Returns before currentFrame is assigned, so hiding a frame does not change that pointer here.
  if (visibility == Visibility::kHidden || frame == nullptr) return;
  ResetComponentTable();
  platform::WindowHandle content = GetFormsContentWindow();
  if (!ContentWindowExists()) {
    ReportError(kErrorNoContentWindow, "Failed to load default form.");
    return;
  }
  // Set before any window is created, so code that runs during creation already finds this frame
  // as the current one.
  FormsPart().currentFrame = frame;
  // The geometry is computed once; its presence (also read back from the
  // store) means every node carries its stored bounds.
  if (FindChild(frame, kContentBoundsAttribute) == nullptr) {
    FormsShowProgress("Positioning visible controls...");
    int width = 0;
    int height = 0;
    ComputeFrameLayout(frame, &width, &height);
    auto bytes = EncodeBounds(ComponentBounds{0, 0, width, height});
    SetBinaryAttribute(frame, kContentBoundsAttribute, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  FormsShowFrameMenus(frame);
  LayOutContainer(frame, content, LayoutMode::kCreate);
  // A relayout requested during creation waits until all windows of the frame have been made.
  if (FormsPart().relayoutRequested) RelayoutFrame(frame, content);
  ShowTitleOf(frame);
}

void SetFrameVisible(DomNode* frame, Visibility visibility) {
  HideShownFrame();
  RepaintContent();
  ShowFrame(frame, visibility);
}

// Null arguments stand for the current frame and the content window. The grid is computed again
// even when the frame already has stored bounds.
void RelayoutFrame(DomNode* frame, platform::WindowHandle parent) {
  if (frame == nullptr) frame = FormsPart().currentFrame;
  if (parent == nullptr) parent = GetFormsContentWindow();
  if (frame != nullptr) {
    int width = 0;
    int height = 0;
    ComputeFrameLayout(frame, &width, &height);
    LayOutContainer(frame, parent, LayoutMode::kRelayout);
  }
  // Cleared after the layout, so a request raised while it runs does not start another round.
  FormsPart().relayoutRequested = false;
  RepaintContent();
}

void RequestRelayout() { FormsPart().relayoutRequested = true; }

void SetFrameTitle(DomNode* frame, const char* text) {
  if (frame == nullptr) return;
  SetAttribute(frame, "title", text ? text : "");
  // A frame that is not current only stores its title; ShowFrame displays it later.
  if (frame == FormsPart().currentFrame) FormsSetTitleStrip(text);
}

void SetFrameMessage(const char* text) {
  if (FormsPart().currentFrame == nullptr) return;
  SetAttribute(FormsPart().currentFrame, "msg", text ? text : "");
}

void RefreshFrameMessage() {
  DomNode* message = FormsPart().currentFrame ? FindAttribute(FormsPart().currentFrame, "msg") : nullptr;
  if (message == nullptr) {
    SetStatusMessage(nullptr);
    return;
  }
  // Makes a terminated copy, since a view need not end in a null character.
  std::string text(message->textView());
  SetStatusMessage(text.c_str());
}

std::optional<std::string> GetFocusComponentName() {
  platform::WindowHandle focus = platform::Windows().GetFocus();
  if (focus == nullptr) return std::nullopt;
  DomNode* node = FindComponentNode(focus);
  if (node == nullptr) return std::nullopt;
  std::string name;
  GetAttribute(node, "name", name, kComponentNameCapacity);
  return name;
}

// Only an empty code fails; an unknown code or invoke name does nothing and still returns kOk. For
// invoke, parameter 0 names the operation and parameter 2 holds the text.
int HandleFrameInstruction(DomNode* frame, std::string_view code, const InstructionParams& params) {
  if (code.empty()) return kFailed;
  if (code == "SV") {
    RepaintContent();
    HideShownFrame();
    // A missing parameter counts as false, so "SV" without one just clears the content area.
    ShowFrame(frame, ParamBool(params, 0, false) ? Visibility::kShown : Visibility::kHidden);
    return kOk;
  }
  if (code == "invoke") {
    std::optional<std::string_view> what = params.Param(0);
    std::string text(params.Param(2).value_or(std::string_view()));
    if (what == "setMessage") {
      // The message goes to the current frame, which need not be the frame passed in.
      SetFrameMessage(text.c_str());
      FormsShowProgress(text.c_str());
    } else if (what == "setTitle") {
      SetFrameTitle(frame, text.c_str());
    }
    return kOk;
  }
  return kOk;
}

}  // namespace tovrel
