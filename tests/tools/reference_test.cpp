/*
 * Keeps the generated reference, the document type and the error catalog in step with the tables
 * and sources they describe. Two tests compare checked-in files with fresh generator output, and
 * one looks up the tags and attributes of the shipped applications in the generated document type.
 * The others look for empty descriptions in the tables and scan the C++ sources for error reports
 * that have no catalog row. The files are read from the source tree at run time, and the scans
 * rest on regular expressions, so each scan also checks that it found a plausible number of
 * matches.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "script/error_catalog.h"
#include "script/host_registry.h"
#include "shell/actions_file.h"
#include "shell/headless_runner.h"
#include "shell/host_catalog.h"
#include "tools/reference/reference.h"

namespace tovrel {
namespace {
namespace fs = std::filesystem;

// Returns the bytes unchanged, without newline translation. A file that cannot be opened gives an
// empty string, so a missing file shows up as a mismatch or as too few matches.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReferenceTest, TheCheckedInReferenceIsWhatTheToolPrints) {
  const std::string checkedIn = ReadText(fs::path(TOVREL_SOURCE_DIR) / "docs/reference.md");
  // Comparing inside EXPECT_TRUE keeps a failure to the message below; EXPECT_EQ would print both
  // documents.
  EXPECT_TRUE(checkedIn == GenerateReference())
      << "docs/reference.md differs from what the reader's tables say; regenerate it with\n"
         "  cmake --build build/asan --target tovrel-reference && build/asan/tools/tovrel-reference > "
         "docs/reference.md\nand commit it";
}

TEST(ReferenceTest, TheShippedDocumentTypeIsWhatTheToolPrints) {
  EXPECT_TRUE(ReadText(fs::path(TOVREL_SOURCE_DIR) / "docs/tovrelapp.dtd") == GenerateDtd())
      << "docs/tovrelapp.dtd differs from the element table; regenerate it with\n"
         "  build/asan/tools/tovrel-reference --dtd > docs/tovrelapp.dtd";
}

// The document type declares every element and attribute the shipped
// applications use (a name it lacks would make a validating editor refuse them).
TEST(ReferenceTest, TheDocumentTypeCoversTheShippedApplications) {
  const std::string dtd = GenerateDtd();
  std::map<std::string, std::set<std::string>> declared;
  // A repeated group keeps only its last repetition, so group 2 wraps the whole attribute list and
  // a second expression takes it apart. A list of two lines, name and text, yields both names that
  // way.
  const std::regex attlist(R"(<!ATTLIST (\w+)((?:\n  \w+ CDATA #IMPLIED)*)>)");
  for (auto it = std::sregex_iterator(dtd.begin(), dtd.end(), attlist); it != std::sregex_iterator(); ++it) {
    // The iterators below point into this string, so it has to be a named copy that outlives the
    // loop.
    const std::string list = (*it)[2];
    const std::regex name(R"(\n  (\w+) )");
    for (auto a = std::sregex_iterator(list.begin(), list.end(), name); a != std::sregex_iterator(); ++a) {
      declared[(*it)[1]].insert((*a)[1]);
    }
  }
  const std::regex element(R"(<!ELEMENT (\w+) ANY>)");
  std::set<std::string> elements;
  for (auto it = std::sregex_iterator(dtd.begin(), dtd.end(), element); it != std::sregex_iterator(); ++it) {
    elements.insert((*it)[1]);
  }
  // The name must start with a letter right after the bracket, so closing tags, comments and
  // processing instructions do not match. Group 2 holds the attributes with their double-quoted
  // values.
  const std::regex tag(R"re(<([A-Za-z]\w*)((?:\s+\w+="[^"]*")*)\s*/?>)re");
  const std::regex attribute(R"re((\w+)=")re");
  int tags = 0;
  for (const char* file : {"samples/orders/Orders.xml", "samples/stock/StockCount.xml", "resources/ApplicationMenu.xml"}) {
    const std::string text = ReadText(fs::path(TOVREL_SOURCE_DIR) / file);
    // Only the markup before the first script is scanned, since script text may hold angle
    // brackets that are not tags. Without a script, find gives npos and substr keeps the whole
    // file.
    const std::string document = text.substr(0, text.find("<script"));
    for (auto it = std::sregex_iterator(document.begin(), document.end(), tag); it != std::sregex_iterator(); ++it) {
      ++tags;
      const std::string name = (*it)[1];
      EXPECT_TRUE(elements.count(name)) << file << ": <" << name << "> is not declared";
      const std::string attributes = (*it)[2];
      for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); a != std::sregex_iterator();
           ++a) {
        // An undeclared element gets an empty set from operator[], so its attributes are reported
        // as well.
        EXPECT_TRUE(declared[name].count((*a)[1])) << file << ": " << name << "." << (*a)[1] << " is not declared";
      }
    }
  }
  // An unreadable file or an expression that no longer matches would leave the loops empty and the
  // test passing; this count prevents that.
  EXPECT_GT(tags, 100);
}

TEST(ReferenceTest, EveryTableRowSaysWhatItDoes) {
  for (const HostTable* table : HostCatalog()) {
    for (const HostMethod& method : table->methods) {
      // Both a null pointer and an empty string count as saying nothing; the null test must come
      // first.
      EXPECT_TRUE(method.result && *method.result) << table->name << "." << method.name << " says nothing of its result";
    }
  }
  for (const ActionUsage& action : ActionUsages()) EXPECT_FALSE(action.does.empty()) << action.word;
  for (const ExpectUsage& expect : ExpectUsages()) EXPECT_FALSE(expect.is.empty()) << expect.what;
}

// Every error box the sources show with a number and a literal message has
// its row in the catalog, so the reference lists it.
TEST(ReferenceTest, EveryReportedErrorIsInTheCatalog) {
  // Keyed by number and message together, so a known number with different wording still fails.
  std::set<std::pair<int, std::string>> catalog;
  for (const ErrorEntry& entry : kErrorCatalog) catalog.insert({entry.number, std::string(entry.message)});
  std::map<std::string, int> constants;
  const std::regex constant(R"(constexpr int (kError\w+) = (\d+);)");
  // Group 1 is the number or constant, group 2 the message with its escapes intact. The custom
  // raw-string delimiter is needed because the pattern itself contains a parenthesis followed by a
  // quote.
  const std::regex call(R"re(ReportError(?:Detail)?\(\s*(\d+|kError\w+),\s*"((?:[^"\\]|\\.)*)")re");
  const std::regex numberOnly(R"(ReportErrorNumber\(\s*(\d+|kError\w+)\))");
  std::vector<std::pair<std::string, std::string>> sources;
  // The iterator throws for a folder that does not exist, so renaming one fails the test instead
  // of quietly narrowing the scan.
  for (const char* folder : {"report", "documents", "script", "runtime", "forms", "table", "widgets", "net",
                             "devices", "shell", "media", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TOVREL_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      std::string text = ReadText(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
        constants[(*it)[1]] = std::stoi((*it)[2]);
      }
      // All files are read before any call is checked, because directory order is unspecified and
      // a constant may be defined in a file visited after its use. The text is moved only once its
      // own scan is done.
      sources.emplace_back(entry.path().string(), std::move(text));
    }
  }
  auto numberOf = [&](const std::string& word) {
    // An unknown constant gives -1; operator[] alone would add it with the value 0.
    if (!word.empty() && word[0] == 'k') return constants.count(word) ? constants[word] : -1;
    return std::stoi(word);
  };
  int calls = 0;
  for (const auto& [file, text] : sources) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
      ++calls;
      const int number = numberOf((*it)[1]);
      std::string message = (*it)[2];
      // The catalog holds the message as the compiler sees it, so the backslash is dropped from
      // source escapes: \"x\" becomes "x".
      message = std::regex_replace(message, std::regex(R"(\\(.))"), "$1");
      EXPECT_TRUE(catalog.count({number, message}))
          << file << ": error " << (*it)[1] << " \"" << message << "\" is not in script/error_catalog.h";
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), numberOnly); it != std::sregex_iterator(); ++it) {
      ++calls;
      // Reports without a message are looked up under an empty one, so the catalog needs a row
      // with that number and no text.
      EXPECT_TRUE(catalog.count({numberOf((*it)[1]), ""})) << file << ": error " << (*it)[1] << " (number only)";
    }
  }
  // The scan itself must find the calls, or it checks nothing.
  EXPECT_GT(calls, 50);
}

}  // namespace
}  // namespace tovrel
