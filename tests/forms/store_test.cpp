// What the user typed and chose, and the computed geometry, survive a save
// and a load through the document store.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "fake_windows.h"
#include "forms/container_layout.h"
#include "forms/frame.h"
#include "forms/layout_records.h"
#include "tests/scratch_directory.h"

namespace tovrel {
namespace {

using testing::FormsFixture;

constexpr const char* kApp = R"(<app name="stored">
  <frame name="f">
    <textfield name="field" defaultValue="first"><gbc gridY="0"/></textfield>
    <checkbox name="box" defaultValue="true"><gbc gridY="1"/></checkbox>
    <combobox name="list"><gbc gridY="2"/><listItem text="A"/><listItem text="B"/></combobox>
    <panel name="p"><gbc gridY="3"/>
      <property name="border"><border borderType="2" lineWidth="1" borderTitle="T"/></property>
      <label name="in" text="x"><gbc/></label></panel>
  </frame>
  <frame name="g"/>
</app>)";

// The bytes of every hidden record in the tree, in document order.
void CollectRecords(const DomNode* node, std::vector<std::string>* records) {
  for (const DomNode* child = GetFirstChild(node); child; child = GetNextSibling(child)) {
    if (child->kind == NodeKind::kAttribute && child->valueType == ValueType::kBinary) {
      records->push_back(std::string(child->nameView()) + "=" + std::string(child->value(), child->valueSize));
    }
    CollectRecords(child, records);
  }
}

TEST(Store, StateAndGeometrySurviveASaveAndALoad) {
  FormsFixture f;
  const std::string folder = MakeScratchDirectory("forms-store");
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/stored.dom";
  std::vector<std::string> recordsBefore;
  ComponentBounds fieldBounds;
  {
    DomNode* root = f.Parse(kApp);
    SetFrameVisible(FindElementByName(root, "f"), Visibility::kShown);
    f.WindowOf(root, "field")->text = "typed";
    f.WindowOf(root, "box")->checked = false;
    f.WindowOf(root, "list")->selection = 1;
    SetFrameVisible(FindElementByName(root, "g"), Visibility::kShown);  // writes the values back
    CollectRecords(root, &recordsBefore);
    ASSERT_EQ(LoadBounds(FindElementByName(root, "field"), &fieldBounds), kOk);
    ASSERT_EQ(SaveDocumentTo(root, path), 0);
  }
  HideShownFrame();
  SetCurrentFrame(nullptr);
  CloseDocumentHeap();
  OpenDocumentHeap();

  DomNode* loaded = nullptr;
  ASSERT_EQ(LoadDocumentFrom(path, &loaded), 0);
  std::filesystem::remove_all(folder);
  std::vector<std::string> recordsAfter;
  CollectRecords(loaded, &recordsAfter);
  EXPECT_EQ(recordsAfter, recordsBefore);
  // Both frames were shown: Layout! and ContentBounds each; the panel's
  // Layout! and BorderData; CompBounds! of the five components.
  EXPECT_EQ(recordsBefore.size(), 2u + 2u + 2u + 5u);

  // Shown again in a smaller content area: the stored geometry is used as it is.
  SetContentArea(ContentArea{0, 0, 100, 100});
  SetFrameVisible(FindElementByName(loaded, "f"), Visibility::kShown);
  testing::FakeWindow* field = f.WindowOf(loaded, "field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->bounds, (platform::Rect{fieldBounds.x, fieldBounds.y, fieldBounds.width, fieldBounds.height}));
  EXPECT_EQ(field->text, "typed");  // not the default again
  EXPECT_FALSE(f.WindowOf(loaded, "box")->checked);
  EXPECT_EQ(f.WindowOf(loaded, "list")->selection, 1);
}

}  // namespace
}  // namespace tovrel
