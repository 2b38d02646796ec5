/*
 * Gives each runtime test a scratch store directory and an engine whose scripts can report back to
 * the test. SetUp empties the shared list of notes, which script calls to marker.Note then fill in
 * order and Notes() exposes by reference. A test calls StartEngine itself, so it can change
 * settings first. TearDown deletes the directory with everything stored in it.
 */
#include "tests/runtime/runtime_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "documents/document_store.h"
#include "platform/message_box.h"
#include "runtime/application.h"
#include "runtime/preferences.h"
#include "runtime/runtime_state.h"
#include "script/engine.h"
#include "tests/scratch_directory.h"

namespace tovrel::testing {
namespace {

std::vector<std::string> notes;

// marker.Note(text): lets a test see which script code ran.
void MarkerNote(HostCall& call) { notes.push_back(call.ArgText(0)); }

constexpr HostMethod kMarkerMethods[] = {{"Note", MarkerNote, 1, 1}};
constexpr HostTable kMarkerTable{"marker", HostObjectKind::kSingleton, kMarkerMethods};
// C++ allows no array of length zero, so one entry with a null function fills the table.
constexpr HostMethod kNoMethods[] = {{"Nothing", nullptr, 0, 0}};
constexpr HostTable kButtonTable{"button", HostObjectKind::kClass, kNoMethods};

}  // namespace

void ClearBoxes() { platform::ClearRecordedMessages(); }

const std::vector<std::string>& Notes() { return notes; }

void RuntimeTest::SetUp() {
  storeDirectory_ = MakeScratchDirectory("runtime");
  ASSERT_FALSE(storeDirectory_.empty());
  SetCacheDirectory(storeDirectory_);
  notes.clear();
}

void RuntimeTest::TearDown() { std::filesystem::remove_all(storeDirectory_); }

void RuntimeTest::StartEngine() {
  static const HostTable* const tables[] = {&PreferenceObjectTable(), &kMarkerTable, &AppClassTable(),
                                            &kButtonTable};
  ASSERT_EQ(StartScriptEngine(tables), 0);
}

DomNode* RuntimeTest::Parse(const std::string& name, const std::string& text) {
  DomNode* document = nullptr;
  int status = ParseApplication(name, text, &document);
  EXPECT_EQ(status, 0) << name;
  return status == 0 ? document : nullptr;
}

}  // namespace tovrel::testing
