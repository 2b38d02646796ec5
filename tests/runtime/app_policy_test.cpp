// What one application may do to the others and to the reader, written as
// the attacks: installing over an application, filling the document heap,
// and installing without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "runtime/app_manager.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "tests/runtime/app_manager_fixture.h"

namespace tovrel {
namespace {

using Strings = std::vector<std::string>;

class AppPolicyTest : public testing::RunningReaderTest {};

// Fills the heap with one document, as a document too big for it does.
void FillDocumentHeap() {
  DomNode* filler = CreateDocument("Filler");
  ASSERT_NE(filler, nullptr);
  const std::string block(64 * 1024, 'x');
  while (InsertChild(filler, -1, NodeKind::kAttribute, "a", ValueType::kText, static_cast<uint32_t>(block.size()),
                     block.c_str()) != nullptr) {
  }
}

TEST_F(AppPolicyTest, ADocumentThatFillsTheHeapLeavesRoomForTheStartApplication) {
  SetDocumentCacheEnabled(false);  // parsed from its text, the costlier way
  FillDocumentHeap();
  const size_t before = DocumentHeapBytesInUse();
  platform::ClearRecordedMessages();
  LoadDefaultApplication();
  // Only the frame cannot be built, for want of a content window here.
  EXPECT_EQ(Boxes(), Strings{"Error #7034: Failed to load default form."});
  EXPECT_EQ(GetCurrentAppName(), "ApplicationMenu");
  EXPECT_NE(FindElementByName(FindDocument("ApplicationMenu"), "fMenu"), nullptr);
  EXPECT_GT(DocumentHeapBytesInUse(), before);
  EXPECT_LE(DocumentHeapBytesInUse(), GetDocumentHeapCeiling());
}

}  // namespace
}  // namespace tovrel
