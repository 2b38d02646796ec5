// A window system of the tests' own: it records every window the forms make
// and answers text measurements from a fixed cell, so that expected sizes are
// computed from that cell and never from a real font.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "documents/xml_reader.h"
#include "forms/component_table.h"
#include "forms/forms_environment.h"
#include "forms/frame.h"
#include "forms/instruction_params.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "widgets/toolkit.h"

#include <gtest/gtest.h>

namespace tovrel::testing {

struct FakeWindow {
  platform::CreateParams params;
  platform::Rect bounds;
  bool alive = true;
  bool visible = false;
  std::string text;
  bool checked = false;
  int font = -1;
  std::vector<std::string> items;
  int selection = -1;
  int dropHeight = 0;
};

class FakeWindows : public platform::WindowSystem {
 public:
  // The test's own cell: every character of font 0 is kCellWidth wide, of
  // the bold font kBoldCellWidth; all lines are kCellHeight high.
  static constexpr int kCellWidth = 7;
  static constexpr int kBoldCellWidth = 8;
  static constexpr int kCellHeight = 15;
  static constexpr int kScrollWidth = 17;

  // The cell in use; a test may change it before anything is measured.
  int cellWidth = kCellWidth;
  int boldCellWidth = kBoldCellWidth;
  int cellHeight = kCellHeight;

  std::vector<FakeWindow> windows;  // handle n is windows[n - 1]
  std::vector<platform::WindowHandle> createdOrder;
  platform::WindowHandle focus = nullptr;

  static platform::WindowHandle HandleOf(size_t index) {
    return reinterpret_cast<platform::WindowHandle>(static_cast<uintptr_t>(index + 1));
  }
  FakeWindow* Find(platform::WindowHandle handle) {
    uintptr_t n = reinterpret_cast<uintptr_t>(handle);
    if (n == 0 || n > windows.size()) return nullptr;
    return &windows[n - 1];
  }
  FakeWindow& At(platform::WindowHandle handle) { return *Find(handle); }
  FakeWindow* Live(platform::WindowHandle handle) {
    FakeWindow* window = Find(handle);
    return window && window->alive ? window : nullptr;
  }
  int LiveCount() const {
    int count = 0;
    for (const FakeWindow& window : windows) count += window.alive ? 1 : 0;
    return count;
  }

  platform::WindowHandle CreateWindow(const platform::CreateParams& params) override {
    FakeWindow window;
    window.params = params;
    window.bounds = params.bounds;
    window.visible = (params.style & platform::kStyleVisible) != 0;
    window.text = params.text;
    windows.push_back(window);
    platform::WindowHandle handle = HandleOf(windows.size() - 1);
    createdOrder.push_back(handle);
    return handle;
  }
  bool IsWindow(platform::WindowHandle handle) override { return Live(handle) != nullptr; }
  void DestroyWindow(platform::WindowHandle handle) override {
    if (FakeWindow* window = Live(handle)) {
      window->alive = false;
      // Children go with their parent, as in the toolkit.
      for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].alive && windows[i].params.parent == handle) DestroyWindow(HandleOf(i));
      }
    }
  }
  void MoveWindow(platform::WindowHandle handle, const platform::Rect& bounds, bool) override {
    if (FakeWindow* window = Live(handle)) window->bounds = bounds;
  }
  platform::Rect GetWindowRect(platform::WindowHandle handle) override {
    FakeWindow* window = Live(handle);
    return window ? window->bounds : platform::Rect{};
  }
  void ShowWindow(platform::WindowHandle handle, bool visible) override {
    if (FakeWindow* window = Live(handle)) window->visible = visible;
  }
  bool IsWindowVisible(platform::WindowHandle handle) override {
    FakeWindow* window = Live(handle);
    return window && window->visible;
  }
  void SetWindowText(platform::WindowHandle handle, std::string_view text) override {
    if (FakeWindow* window = Live(handle)) window->text = std::string(text);
  }
  std::string GetWindowText(platform::WindowHandle handle) override {
    FakeWindow* window = Live(handle);
    return window ? window->text : std::string();
  }
  void SetFont(platform::WindowHandle handle, int font) override {
    if (FakeWindow* window = Live(handle)) window->font = font;
  }
  void SetFocus(platform::WindowHandle handle) override { focus = handle; }
  platform::WindowHandle GetFocus() override { return focus; }
  void SetCheck(platform::WindowHandle handle, bool checked) override {
    if (FakeWindow* window = Live(handle)) window->checked = checked;
  }
  bool GetCheck(platform::WindowHandle handle) override {
    FakeWindow* window = Live(handle);
    return window && window->checked;
  }
  int ComboInsertString(platform::WindowHandle handle, int index, std::string_view text) override {
    FakeWindow* window = Live(handle);
    if (!window) return -1;
    // A list control refuses an index past its items.
    if (index > static_cast<int>(window->items.size())) return -1;
    if (index < 0) index = static_cast<int>(window->items.size());
    window->items.insert(window->items.begin() + index, std::string(text));
    return index;
  }
  void ComboResetContent(platform::WindowHandle handle) override {
    if (FakeWindow* window = Live(handle)) {
      window->items.clear();
      window->selection = -1;
    }
  }
  int ComboGetCount(platform::WindowHandle handle) override {
    FakeWindow* window = Live(handle);
    return window ? static_cast<int>(window->items.size()) : 0;
  }
  int ComboGetCurSel(platform::WindowHandle handle) override {
    FakeWindow* window = Live(handle);
    return window ? window->selection : -1;
  }
  int ComboSetCurSel(platform::WindowHandle handle, int index) override {
    FakeWindow* window = Live(handle);
    if (!window) return -1;
    window->selection = index >= 0 && index < static_cast<int>(window->items.size()) ? index : -1;
    return window->selection;
  }
  std::string ComboGetItemText(platform::WindowHandle handle, int index) override {
    FakeWindow* window = Live(handle);
    if (!window || index < 0 || index >= static_cast<int>(window->items.size())) return {};
    return window->items[index];
  }
  void ComboSetDropHeight(platform::WindowHandle handle, int pixels) override {
    if (FakeWindow* window = Live(handle)) window->dropHeight = pixels;
  }
  void EditSetSelection(platform::WindowHandle, int, int) override {}
  void EditReplaceSelection(platform::WindowHandle handle, std::string_view text) override {
    if (FakeWindow* window = Live(handle)) window->text += std::string(text);  // caret at the end
  }
  bool MeasureText(int font, std::string_view text, int* width, int* height) override {
    if (font < 0 || font > 3) {
      *width = 0;
      *height = 0;
      return false;
    }
    *width = static_cast<int>(text.size()) * (font == 1 ? boldCellWidth : cellWidth);
    *height = cellHeight;
    return true;
  }
  int GetVScrollWidth() override { return kScrollWidth; }
};

// Host instruction parameters from a list; a null entry is an absent one.
class ParamList : public InstructionParams {
 public:
  explicit ParamList(std::vector<const char*> values) : values_(std::move(values)) {}
  std::optional<std::string_view> Param(int k) const override {
    if (k < 0 || k >= static_cast<int>(values_.size()) || values_[k] == nullptr) return std::nullopt;
    return values_[k];
  }

 private:
  std::vector<const char*> values_;
};

// Installs a FakeWindows, a content window and a 240 x 260 content area for
// one test; the test's Reader puts it all back.
class FormsFixture {
 public:
  FormsFixture() {
    platform::SetWindowSystem(&fake);
    platform::CreateParams params;
    params.windowClass = platform::WindowClass::kPanel;
    params.bounds = {0, 0, 240, 280};
    params.style = platform::kStyleVisible;
    content = fake.CreateWindow(params);
    SetFormsContentWindow(content);
    SetContentArea(ContentArea{0, 0, 240, 260});
  }

  // Parses a literal document; the test fails when it is not well formed.
  DomNode* Parse(const char* xml) {
    std::string text(xml);
    DomNode* root = nullptr;
    ParseResult result;
    int code = ParseDocument("test", text.data(), &root, &result);
    if (code != kParseOk) ADD_FAILURE() << "document does not parse: code " << code;
    return root;
  }
  // The window of the element named name in the shown frame, or null.
  FakeWindow* WindowOf(DomNode* root, const char* name) {
    return fake.Live(FindComponentWindow(FindElementByName(root, name)));
  }

  FakeWindows fake;
  platform::WindowHandle content = nullptr;
};

}  // namespace tovrel::testing
