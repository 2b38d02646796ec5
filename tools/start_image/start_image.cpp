// Makes the start application's image at build time, with the reader's own
// parser and engine: its document as the store holds it (without byte code)
// and the engine's dump of its script, written as a C++ source. A first start
// then loads the application as a stored one is loaded, instead of parsing and
// compiling its text (runtime/start_application_image.h).
//
// Usage: tovrel-start-image APPLICATION.xml NAME OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "documents/application_text.h"
#include "documents/documents_state.h"
#include "documents/store_format.h"
#include "platform/platform_state.h"
#include "platform/reader_part.h"
#include "script/engine.h"
#include "script/script_state.h"

namespace {

void WriteBytes(std::FILE* out, const char* name, std::string_view bytes) {
  std::fprintf(out, "const unsigned char %s[] = {", name);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n    " : "", static_cast<unsigned char>(bytes[i]));
  }
  std::fprintf(out, "\n};\n");
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "tovrel-start-image: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovrel;
  if (argc != 4) return Fail("usage: tovrel-start-image APPLICATION.xml NAME OUTPUT.cpp");
  platform::OwnedReaderPart<platform::PlatformState> platformPart;
  platform::OwnedReaderPart<DocumentsState> documentsPart;
  platform::OwnedReaderPart<ScriptState> scriptPart;

  std::ifstream file(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file) return Fail(std::string("cannot read ") + argv[1]);
  ApplicationText parsed;
  if (ParseApplicationText(argv[2], text, &parsed) != 0) return Fail(std::string("cannot parse ") + argv[1]);
  std::vector<char> script;
  if (CopyScriptText(parsed.app, &script) != 0) return Fail("the application has no script");
  std::string_view source(script.data(), script.size());
  if (!source.empty() && source.back() == '\0') source.remove_suffix(1);
  std::vector<char> dump;
  if (StartScriptEngine({}) != 0 || CompileProgram(source, &dump) != 0) return Fail("the script does not compile");
  std::string store;
  if (SaveDocumentToBytes(parsed.document, store) != 0) return Fail("the document cannot be stored");
  StopScriptEngine();

  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return Fail(std::string("cannot write ") + argv[3]);
  std::fprintf(out, "// Made by tovrel-start-image from %s.\n#include \"runtime/start_application_image.h\"\n\n",
               argv[1]);
  std::fprintf(out, "namespace tovrel {\nnamespace {\n");
  WriteBytes(out, "kStore", store);
  WriteBytes(out, "kDump", std::string_view(dump.data(), dump.size()));
  std::fprintf(out,
               "}  // namespace\n\nStartApplicationImage BuiltInStartApplicationImage() {\n"
               "  return {{reinterpret_cast<const char*>(kStore), sizeof kStore},\n"
               "          {reinterpret_cast<const char*>(kDump), sizeof kDump}, %d};\n}\n\n}  // namespace tovrel\n",
               parsed.scriptFirstLine);
  return std::fclose(out) == 0 ? 0 : Fail(std::string("cannot write ") + argv[3]);
}
