// A runtime with a fresh document heap, a store directory of its own and an
// engine holding the app class, `preference` and a `marker` object.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel::testing {

// Forgets the boxes recorded so far.
void ClearBoxes();

// The names passed to marker.Note(name) since the fixture started, in order.
const std::vector<std::string>& Notes();

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the engine with the runtime's own host objects and the marker.
  void StartEngine();
  // The store directory of this test.
  const std::string& StoreDirectory() const { return storeDirectory_; }
  // Parses an application document through ParseApplication; null on failure.
  DomNode* Parse(const std::string& name, const std::string& text);

 private:
  std::string storeDirectory_;
};

}  // namespace tovrel::testing
