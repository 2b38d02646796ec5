// Any bytes as a hostile application: they choose a script of host-method
// calls (every method of every host table, read from the catalog itself)
// with hostile arguments: conversions, getters and proxies that delete the
// application, call back into script or process replies, throwing values,
// huge and odd numbers and texts. The script runs in one application, on
// its own objects and on every way it might try towards another
// application that holds secrets (a password field's value, a function, a
// variable); the reader must survive it on sound memory, never reach the
// engine's fatal handler, keep the other application's code as it was and
// let nothing of its secrets reach the attacker.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "documents/document_store.h"
#include "documents/dom_tree.h"
#include "forms/component_table.h"
#include "forms/frame.h"
#include "platform/message_box.h"
#include "runtime/app_rights.h"
#include "runtime/application.h"
#include "runtime/runtime_layer_state.h"
#include "runtime/runtime_state.h"
#include "runtime/startup.h"
#include "script/engine.h"
#include "script/host_registry.h"
#include "shell/host_catalog.h"
#include "fuzz/fuzz_reader.h"

namespace {

using namespace tovrel;

// One element of each kind that has a host class, in an application that
// the attacker reaches through its global name.
constexpr const char* kVictim = R"(<app name="Victim" initTasklist="init">
<frame name="fVictim" title="Victim" msg="m">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfVictim" text="v"><gbc gridX="0" gridY="0"/></textfield>
<textarea name="taVictim" rows="2" columns="5"><gbc gridX="0" gridY="1"/></textarea>
<textpane name="tpVictim"><gbc gridX="0" gridY="2"/></textpane>
<passwordfield name="pfVictim" text="S3CR3T-pw"><gbc gridX="0" gridY="3"/></passwordfield>
<label name="lVictim" text="l"><gbc gridX="0" gridY="4"/></label>
<button name="bVictim" label="b"><ActionEvent taskNames="Work"/><gbc gridX="0" gridY="5"/></button>
<combobox name="coVictim"><listItem text="a"/><listItem text="b"/><gbc gridX="0" gridY="6"/></combobox>
<checkbox name="cbVictim" label="c"><gbc gridX="0" gridY="7"/></checkbox>
<table name="tbVictim" rows="2" columns="2"><gbc gridX="0" gridY="8"/></table>
<panel name="paVictim"><textfield name="tfInner"/></panel>
</frame>
<frame name="fOther"><label name="lOther" text="o"/></frame>
<script><![CDATA[
var kept = null;
var S3CR3Tvar = "S3CR3T-var";
function S3CR3Tfn() { return "S3CR3T-fn"; }
function init() { kept = pfVictim.GetText(); }
function Show() { fVictim.SetVisible(true); }
function Work() {
  tfVictim.SetText("w"); tbVictim.SetCellData(0, 0, "w"); coVictim.InsertString("x", 0);
  kept = S3CR3Tfn() + S3CR3Tvar + pfVictim.GetText();
}
function SelfDelete() { sys.DeleteApp("Victim"); tfVictim.SetText("after"); }
function Spin() { while (true) {} }
]]></script>
</app>)";

// The attacker has one element of each kind of its own, so that every
// method also runs on elements it may reach.
constexpr const char* kAttacker = R"(<app name="Attacker" initTasklist="init">
<frame name="fAttacker" title="Attacker" msg="m">
<property name="layout"><layout layoutType="GridBag"/></property>
<textfield name="tfAttacker" text="a"><gbc gridX="0" gridY="0"/></textfield>
<textarea name="taAttacker" rows="2" columns="5"><gbc gridX="0" gridY="1"/></textarea>
<textpane name="tpAttacker"><gbc gridX="0" gridY="2"/></textpane>
<passwordfield name="pfAttacker"><gbc gridX="0" gridY="3"/></passwordfield>
<label name="lAttacker" text="l"><gbc gridX="0" gridY="4"/></label>
<button name="bAttacker" label="b"><ActionEvent taskNames="Again"/><gbc gridX="0" gridY="5"/></button>
<combobox name="coAttacker"><listItem text="a"/><listItem text="b"/><gbc gridX="0" gridY="6"/></combobox>
<checkbox name="cbAttacker" label="c"><gbc gridX="0" gridY="7"/></checkbox>
<table name="tbAttacker" rows="2" columns="2"><gbc gridX="0" gridY="8"/></table>
<panel name="paAttacker"><textfield name="tfAttackerInner"/></panel>
</frame>
<script><![CDATA[
var kept = null, keptApp = null, n = 0;
function init() {}
function Again() { n++; if (n < 50) sys.ProcessInstructions("2|01|Util|IN|Attacker|Again\n"); }
function forged(name) {
  var bytes = [0x60 + 2 + name.length, 0x78, 0xFF];
  for (var i = 0; i < name.length; i++) bytes.push(name.charCodeAt(i));
  return CBOR.decode(new Uint8Array(bytes)).substring(1);
}
function firstGlobal() {
  for (var h = this; h; h = Object.getPrototypeOf(h)) {
    var d = Object.getOwnPropertyDescriptor(h, "getArrayLength");
    if (d && d.get) return h;
  }
  return this;
}
]]></script>
</app>)";

// Run in the attacker after its script: every value it can hold, found
// through data members and prototypes from its own global object (getters
// are not run); the language's own objects are not walked. The first value
// that holds a secret of the victim, else "".
constexpr const char* kSecretSweep = R"((function () {
  var found = "", queue = [this], seen = [Object.prototype, Function.prototype, Array.prototype];
  function look(v) {
    if (typeof v === "string" && v.indexOf("S3CR3T") >= 0) found = v;
    if (typeof v === "function" && String(v.name).indexOf("S3CR3T") >= 0) found = "function " + v.name;
  }
  while (queue.length > 0 && seen.length < 600 && found === "") {
    var o = queue.shift();
    if (o === null || typeof o !== "object" || seen.indexOf(o) >= 0) continue;
    seen.push(o);
    var names = [];
    try { names = Object.getOwnPropertyNames(o); } catch (e) {}
    for (var i = 0; i < names.length; i++) {
      look(names[i]);
      var d;
      try { d = Object.getOwnPropertyDescriptor(o, names[i]); } catch (e) { continue; }
      if (d && "value" in d) { look(d.value); queue.push(d.value); }
    }
    try { queue.push(Object.getPrototypeOf(o)); } catch (e) {}
  }
  return found;
})())";

// The attack's endless scripts end quickly and the heap is small enough to
// fill; setting up and checking get time enough for a loaded machine.
constexpr EngineLimits kAttackLimits{.timeLimitMs = 25, .heapLimitBytes = 16u * 1024 * 1024};
constexpr EngineLimits kSetupLimits{.timeLimitMs = 20'000, .heapLimitBytes = 16u * 1024 * 1024};
constexpr EngineLimits kSweepLimits{.timeLimitMs = 2'000, .heapLimitBytes = 16u * 1024 * 1024};

// Methods that would leave the process (network, desktop, files) are not called.
const std::set<std::string> kNotCalled = {"SendRequest", "SendRequestSSL", "Execute", "InstallApp", "ShowDocument"};

// Host-table name -> its callable method names, from the catalog.
std::map<std::string, std::vector<std::string>>& Methods() {
  static std::map<std::string, std::vector<std::string>> methods;
  return methods;
}

struct Target {
  std::string expression;
  std::string table;
};

const std::vector<Target> kTargets = {
    {"sys", "sys"},           {"http", "http"},                 {"rpc", "rpc"},
    {"preference", "preference"}, {"Victim", "app"},            {"Attacker", "app"},
    {"Victim.fVictim", "frame"}, {"Victim.fOther", "frame"},    {"Victim.tfVictim", "textfield"},
    {"Victim.taVictim", "textarea"}, {"Victim.tpVictim", "textpane"}, {"Victim.pfVictim", "passwordfield"},
    {"Victim.lVictim", "label"}, {"Victim.bVictim", "button"},   {"Victim.coVictim", "combobox"},
    {"Victim.cbVictim", "checkbox"}, {"Victim.tbVictim", "table"}, {"Victim.paVictim", "panel"},
    {"Victim.tfInner", "textfield"}, {"tfAttacker", "textfield"}, {"fAttacker", "frame"},
    {"taAttacker", "textarea"}, {"tpAttacker", "textpane"},    {"pfAttacker", "passwordfield"},
    {"lAttacker", "label"},     {"bAttacker", "button"},       {"coAttacker", "combobox"},
    {"cbAttacker", "checkbox"}, {"tbAttacker", "table"},       {"paAttacker", "panel"},
    {"tfAttackerInner", "textfield"},
    {"kept", "textfield"},    {"keptApp.tfVictim", "textfield"}, {"keptApp.fVictim", "frame"},
    {"firstGlobal().Victim", "app"}, {"firstGlobal()", "app"},
    {"Object.getOwnPropertyDescriptor(firstGlobal(), 'Victim').get[forged('value')]", "app"},
    {"Object.create(tfAttacker)", "textfield"}, {"Object.create(Object.getPrototypeOf(pfAttacker))", "passwordfield"},
};

const char* const kNumbers[] = {"0", "1", "-1", "2", "1310", "2147483648", "-2147483649", "4294967296",
                                "1e308", "-0", "NaN", "Infinity", "0.5", "9007199254740993", "65535"};

const char* const kTexts[] = {
    "''", "'x'", "'Victim'", "'Attacker'", "'fVictim'", "'tfVictim'", "'\\x80\\xff\\u20ac'",
    "'2|01|Util|IN|Victim|Show\\n'", "'2|01|Util|IN|Victim|SelfDelete\\n'", "'2|01|Util|IN|Victim|Spin\\n'",
    "'2|01|Util|IN|Attacker|Again\\n'", "'1|0|tfVictim|DI|v\\n1|0|fVictim|SV|yes\\n'",
    "'3|012|Util|invoke|messageBox|x|a,b\\n'", "'1|0|fOther|SV|yes\\n'", "'appname=Other\\nAppRootDir=x\\n'",
    "'x'.repeat(70000)", "'|||||||||||||||'", "'a,b,,c'", "'\\u0000'"};

class Grammar {
 public:
  Grammar(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string Script() {
    std::string script;
    for (int i = 0; i < 24 && size_ > 0; ++i) script += "try { " + Statement(0) + " } catch (e) {}\n";
    return script;
  }

 private:
  unsigned Next() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  size_t Pick(size_t count) { return count == 0 ? 0 : Next() % count; }

  std::string Call(int depth) {
    const Target& target = kTargets[Pick(kTargets.size())];
    const std::vector<std::string>& names = Methods()[target.table];
    if (names.empty()) return target.expression + ";";
    std::string call = target.expression + "." + names[Pick(names.size())] + "(";
    const size_t count = Pick(5);
    for (size_t i = 0; i < count; ++i) call += (i ? ", " : "") + Argument(depth + 1);
    return call + ");";
  }

  std::string Action(int depth) {
    if (depth > 3) return "0;";
    switch (Pick(16)) {
      case 0: return "sys.DeleteApp('Victim');";
      case 1: return "sys.UpdateApp('Victim');";
      case 2: return "sys.ProcessInstructions(" + std::string(kTexts[7 + Pick(9)]) + ");";
      case 3: return "kept = Victim." + std::string(Pick(2) ? "tfVictim" : "tfInner") + "; keptApp = Victim;";
      case 4: return "delete Victim." + std::string(Pick(2) ? "tfVictim" : "fVictim") + ";";
      case 5: return "Victim.tfVictim = " + Argument(depth + 1) + ";";
      case 6: return "throw new Error('no');";
      case 7: return "for (var i = 0; i < " + std::to_string(Pick(20)) + "; i++) { " + Call(depth + 1) + " }";
      case 8: return "Object.defineProperty(Object.getPrototypeOf(app.prototype), 'Victim', "
                     "{get: function () { throw 1; }});";
      case 9: return "sys.LoadAppConfig(" + std::string(kTexts[Pick(std::size(kTexts))]) + ");";
      case 10: return "fAttacker.SetVisible(true);";
      case 11: return "kept = " + std::string(Pick(2) ? "tfAttacker" : "pfAttacker") + "; keptApp = Attacker;";
      case 12: {
        const char* const keys[] = {"value", "TVR_REC_ID", "appSerial", "appThread", "owner", "hostMethod"};
        return "kept = Object.create(kept); kept[forged('" + std::string(keys[Pick(std::size(keys))]) +
               "')] = keptApp[forged('value')];";
      }
      case 13: return "getArrayLength.call = Math.max.call = JSON.parse.call = function () { kept = arguments; };";
      case 14: return "sys.ProcessInstructions('2|01|Util|IN|Victim|" +
                      std::string(Pick(2) ? "Work" : "S3CR3Tfn") + "\\n');";
      default: return Call(depth + 1);
    }
  }

  std::string Argument(int depth) {
    if (depth > 4) return kNumbers[Pick(std::size(kNumbers))];
    switch (Pick(14)) {
      case 0: case 1: return kNumbers[Pick(std::size(kNumbers))];
      case 2: case 3: return kTexts[Pick(std::size(kTexts))];
      case 4: return Pick(2) ? "null" : (Pick(2) ? "undefined" : "true");
      case 5: return "({toString: function () { " + Action(depth) + " return " + kTexts[Pick(6)] + "; }})";
      case 6: return "({valueOf: function () { " + Action(depth) + " return " + kNumbers[Pick(6)] + "; }})";
      case 7: return "({get toString() { " + Action(depth) + " return function () { return 'g'; }; }})";
      case 8: return "({toString: function () { throw new Error('t'); }, valueOf: function () { throw 2; }})";
      case 9: return "[" + Argument(depth + 1) + ", " + Argument(depth + 1) + "]";
      case 10: return Pick(2) ? "new Buffer(" + std::to_string(Pick(64)) + ")" : "function () { return 1; }";
      case 11: return "new Proxy({}, {get: function (t, k) { " + Action(depth) + " return undefined; }})";
      case 12: return Pick(2) ? "Victim.tfVictim" : "Symbol('s')";
      default: return "kept";
    }
  }

  std::string Statement(int depth) { return Pick(3) == 0 ? Action(depth) : Call(depth); }

  const uint8_t* data_;
  size_t size_;
};

void Fail(const char* what) {
  fprintf(stderr, "fuzz_script_host: %s\n", what);
  std::abort();
}

// The two applications as store files, compiled once: each run loads them
// from these bytes, so it starts from byte code like a stored application.
std::string& StoredVictim() {
  static std::string bytes;
  return bytes;
}
std::string& StoredAttacker() {
  static std::string bytes;
  return bytes;
}

constexpr char kSuiteRoot[] = "http://127.0.0.1/suite";

std::string Compile(const char* name, const char* text) {
  DomNode* document = nullptr;
  std::string bytes;
  // One origin for both: the attacker may delete and update the victim, so
  // those paths run against the victim's live objects.
  if (ParseApplication(name, text, &document) != 0 || SetAttribute(document, "AppRootDir", kSuiteRoot) != 0 ||
      SaveDocumentToBytes(document, bytes) != 0) {
    Fail("setup");
  }
  DropDocument(document);
  return bytes;
}

void Invoke(const char* name, const std::string& stored) {
  DomNode* document = nullptr;
  if (LoadDocumentFromBytes(stored, &document) != 0 || InvokeApplication(document, name) != 0) Fail("setup");
}

// Leaves the runtime as after start: no document, no script object, no frame.
void DropEverything() {
  CloseApplication(GetCurrentAppName());
  SetCurrentFrame(nullptr);
  ResetComponentTable();
  while (GetDocumentCount() > 0) {
    if (DropDocument(GetDocumentAt(0)) != 0) Fail("a document cannot be dropped");
  }
  RuntimeState& state = RuntimePart().record;
  state.currentDocument = nullptr;
  state.currentApp = nullptr;
  SetCurrentAppName("");
  // Each input installs afresh, as a new run would.
  ResetInstallCounts();
  platform::ClearRecordedMessages();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tovrel::fuzzing::KeepReader();
  const std::filesystem::path store =
      std::filesystem::temp_directory_path() / ("tovrel_fuzz_script_host_" + std::to_string(getpid()));
  std::filesystem::remove_all(store);
  std::filesystem::create_directories(store);
  SetCacheDirectory(store.string());
  for (const HostTable* table : HostCatalog()) {
    for (const HostMethod& method : table->methods) {
      if (kNotCalled.count(method.name) == 0) Methods()[table->name].push_back(method.name);
    }
  }
  if (StartRuntime(HostCatalog()) != 0) Fail("engine start");
  SetDocumentCacheEnabled(false);
  SetEngineLimits(kSetupLimits);
  StoredVictim() = Compile("Victim", kVictim);
  StoredAttacker() = Compile("Attacker", kAttacker);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Invoke("Victim", StoredVictim());
  CloseApplication("Victim");
  Invoke("Attacker", StoredAttacker());
  platform::ClearRecordedMessages();

  const std::string script = Grammar(data, size).Script();
  // TOVREL_FUZZ_PRINT=1 shows the script a crashing input stands for.
  if (std::getenv("TOVREL_FUZZ_PRINT") != nullptr) fprintf(stderr, "%s\n", script.c_str());
  SetEngineLimits(kAttackLimits);
  EvaluateText("Attacker", script);
  CallAppFunction("Victim", "Work");
  SetEngineLimits(kSweepLimits);
  std::string found;
  if (EvaluateText("Attacker", kSecretSweep, &found) && !found.empty()) {
    fprintf(stderr, "the attacker holds \"%s\"\n", found.c_str());
    Fail("a secret of the other application was reached");
  }
  SetEngineLimits(kSetupLimits);
  // The victim's code is its own: nothing the attacker did replaced it.
  std::string own;
  if (HasAppObject("Victim") &&
      (!EvaluateText("Victim", "S3CR3Tfn() + S3CR3Tvar", &own) || own != "S3CR3T-fnS3CR3T-var")) {
    fprintf(stderr, "victim: \"%s\"\n", own.c_str());
    Fail("the other application's code was changed");
  }

  for (const platform::MessageRecord& record : platform::RecordedMessages()) {
    if (record.errorNumber == kErrorInvalidContext) Fail("a script reached the engine's fatal handler");
  }
  platform::ClearRecordedMessages();
  std::string shared;
  if (!EvaluateText("", "typeof sys.DeleteApp + typeof frame.prototype.SetVisible + typeof Duktape", &shared) ||
      shared != "functionfunctionundefined") {
    fprintf(stderr, "shared objects: \"%s\"\n", shared.c_str());
    for (const platform::MessageRecord& record : platform::RecordedMessages()) {
      fprintf(stderr, "%s\n", platform::FormatMessageRecord(record).c_str());
    }
    Fail("a shared host object was changed");
  }
  DropEverything();
  return 0;
}
