#include "forms/frame.h"

#include <string>

#include "documents/dom_tree.h"
#include "widgets/status_strip.h"

namespace tovrel {
namespace {

DomNode* gCurrentFrame = nullptr;
int gContentAreaWidth = kDefaultContentAreaWidth;
int gContentAreaHeight = kDefaultContentAreaHeight;
TitleSink gTitleSink;

}  // namespace

DomNode* GetCurrentFrame() { return gCurrentFrame; }

void SetCurrentFrame(DomNode* frame) { gCurrentFrame = frame; }

void SetContentArea(int width, int height) {
  gContentAreaWidth = width;
  gContentAreaHeight = height;
}

void GetContentArea(int* width, int* height) {
  *width = gContentAreaWidth;
  *height = gContentAreaHeight;
}

void SetTitleSink(TitleSink sink) { gTitleSink = std::move(sink); }

void SetFrameMessage(const char* text) {
  if (gCurrentFrame == nullptr) return;
  SetAttribute(gCurrentFrame, "msg", text ? text : "");
}

void RefreshFrameMessage() {
  DomNode* message = gCurrentFrame ? FindAttribute(gCurrentFrame, "msg") : nullptr;
  if (message == nullptr) {
    SetStatusMessage(nullptr);
    return;
  }
  std::string text(message->textView());
  SetStatusMessage(text.c_str());
}

}  // namespace tovrel
