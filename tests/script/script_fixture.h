// A running engine with one test object and a parsed application document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/dom_tree.h"
#include "platform/message_box.h"
#include "script/engine.h"
#include "tests/script/recorded_boxes.h"

namespace tovrel::testing {

// Parses document text as the document name; null (after a failed assertion) on error.
DomNode* ParseFixture(const std::string& name, const std::string& text);

class ScriptTest : public ::testing::Test {
 protected:
  // Starts the engine with the app class, the probe object and the given limits.
  void StartEngine(const EngineLimits& limits = {});
  // Parses text, makes the app object of its app element and runs its script.
  DomNode* LoadApp(const std::string& name, const std::string& text);
  // Evaluates code in the scope of the application; the result as text.
  std::string Eval(const std::string& appName, const std::string& code);
};

}  // namespace tovrel::testing
