#include "tests/script/script_fixture.h"

#include <chrono>
#include <thread>

#include "documents/xml_reader.h"
#include "platform/blocking_wait.h"
#include "script/byte_code.h"

namespace tovrel::testing {
namespace {

// probe: a singleton whose methods report what the host side saw.
void ProbeType(HostCall& call) { call.ReturnNumber(static_cast<int>(call.ArgType(0))); }
void ProbeText(HostCall& call) { call.ReturnText(call.ArgText(0)); }
void ProbeInteger(HostCall& call) { call.ReturnNumber(call.ArgInteger(0)); }
void ProbeBytes(HostCall& call) {
  std::vector<char> bytes;
  if (!call.ArgBytes(0, &bytes)) return call.ReturnNumber(-1);
  call.ReturnBuffer(bytes.data(), bytes.size());
}
// Sleep keeps the host busy; Wait stands for a wait on a server or the user.
void ProbeSleep(HostCall& call) { std::this_thread::sleep_for(std::chrono::milliseconds(call.ArgInteger(0))); }
void ProbeWait(HostCall& call) {
  platform::BlockingWait wait;
  ProbeSleep(call);
}
// Call(app, function): a call back into script from a host method.
void ProbeCall(HostCall& call) { CallAppFunction(call.ArgText(0), call.ArgText(1)); }
// InCall(app): whether the engine counts the application as in a call.
void ProbeInCall(HostCall& call) { call.ReturnBoolean(IsAppObjectInCall(call.ArgText(0))); }
// Drop(app): frees the application's document and script object, as deleting it does.
void ProbeDrop(HostCall& call) {
  const std::string name = call.ArgText(0);
  DomNode* document = FindDocument(name);
  DeleteAppObject(name);
  if (document != nullptr) RemoveDocument(document);
}
// Caller(): the application whose code made this call, as the engine keeps it.
void ProbeCaller(HostCall& call) { call.ReturnText(CallerAppName()); }
void ProbeCount(HostCall& call) { call.ReturnNumber(call.ArgCount()); }
void ProbeBoolean(HostCall& call) { call.ReturnBoolean(!call.ArgBoolean(0)); }
// element.Attr(name): the bound element's attribute, nothing without a binding.
void ElementAttr(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node == nullptr) return;
  std::string value;
  if (GetAttribute(node, call.ArgText(0), value, 128) == kOk) call.ReturnText(value);
}

// element.SetAttr(name, value): writes the bound element's attribute. It
// resolves its node before it reads its arguments, the order the binding
// has to make safe.
void ElementSetAttr(HostCall& call) {
  DomNode* node = GetHostRecord(call);
  if (node != nullptr) SetAttribute(node, call.ArgText(0), call.ArgText(1).c_str());
}

constexpr HostMethod kProbeMethods[] = {
    {"Type", ProbeType, 1, 1},       {"Text", ProbeText, 1, 1},     {"Integer", ProbeInteger, 1, 1},
    {"Bytes", ProbeBytes, 1, 1},     {"Count", ProbeCount, 0, 3},   {"Not", ProbeBoolean, 1, 1},
    {"Sleep", ProbeSleep, 1, 1},     {"Wait", ProbeWait, 1, 1},     {"Call", ProbeCall, 2, 2},
    {"Drop", ProbeDrop, 1, 1},      {"InCall", ProbeInCall, 1, 1}, {"Caller", ProbeCaller, 0, 0},
};
constexpr HostTable kProbeTable{"probe", HostObjectKind::kSingleton, kProbeMethods};

// Element classes that read their bound element.
constexpr HostMethod kElementMethods[] = {
    {"Attr", ElementAttr, 1, 1}, {"SetAttr", ElementSetAttr, 2, 2}, {"InCall", ProbeInCall, 1, 1}};
constexpr HostTable kButtonTable{"button", HostObjectKind::kClass, kElementMethods};
constexpr HostTable kFrameTable{"frame", HostObjectKind::kClass, kElementMethods};

}  // namespace

DomNode* ParseFixture(const std::string& name, const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  DomNode* root = nullptr;
  ParseResult result;
  int code = ParseDocument(name, buffer.data(), &root, &result);
  EXPECT_EQ(code, 0) << "line " << result.line;
  return code == 0 ? root : nullptr;
}

void ScriptTest::StartEngine(const EngineLimits& limits) {
  static const HostTable* const tables[] = {&kProbeTable, &AppClassTable(), &kFrameTable, &kButtonTable};
  ASSERT_EQ(StartScriptEngine(tables, limits), 0);
}

DomNode* ScriptTest::LoadApp(const std::string& name, const std::string& text) {
  DomNode* root = ParseFixture(name, text);
  if (root == nullptr) return nullptr;
  DomNode* app = FindChild(root, "app");
  EXPECT_NE(app, nullptr);
  EXPECT_EQ(CreateAppObject(name, app), 0);
  DomNode* script = GetLastChild(app);
  DomNode* source = FindText(script);
  EXPECT_NE(source, nullptr);
  if (source == nullptr) return nullptr;
  std::vector<char> code;
  EXPECT_EQ(CompileProgram(source->textView(), &code), 0);
  EXPECT_EQ(RunProgram(code, name), 0);
  return app;
}

std::string ScriptTest::Eval(const std::string& appName, const std::string& code) {
  std::string result;
  EXPECT_TRUE(EvaluateText(appName, code, &result)) << code;
  return result;
}

}  // namespace tovrel::testing
