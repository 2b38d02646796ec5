// The reader's layers stay in their order: a layer's folder includes only its
// own headers and those of the layers below it, and the build's targets link
// without a cycle (what `cmake --graphviz` draws has no loop), so that every
// library can be built and tested with the ones below it alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/scratch_directory.h"

namespace tovrel {
namespace {
namespace fs = std::filesystem;

// Lowest first; folders of one rank are side by side and include none of each
// other. The linter's checks sit below the shell, whose --watch runs them over
// an edited application; the programs that hand them the reader's catalog
// (tovrel-lint, tovrel-pack) stand above it.
struct Layer {
  std::string_view folder;
  int rank;
};
constexpr Layer kLayers[] = {
    {"platform", 0}, {"report", 1}, {"documents", 2}, {"script", 3}, {"widgets", 4},     {"net", 4},
    {"devices", 4},  {"forms", 5},  {"table", 6},     {"media", 6},  {"runtime", 7},     {"tools/lint", 8},
    {"shell", 9},
};

// What every layer may include besides the layers below it: the compiled-in
// resources, which are data.
constexpr std::string_view kAllowedFromAll[] = {"resources/"};

// The layer a header of the source tree belongs to, by its folder.
const Layer* LayerOfHeader(std::string_view header) {
  for (const Layer& layer : kLayers) {
    if (header.size() > layer.folder.size() && header.starts_with(layer.folder) &&
        header[layer.folder.size()] == '/') {
      return &layer;
    }
  }
  return nullptr;
}

const Layer* FindLayer(std::string_view folder) {
  for (const Layer& layer : kLayers) {
    if (layer.folder == folder) return &layer;
  }
  return nullptr;
}

// The includes of a file in folder that go to the same rank or up, or out of
// the layers, as "FILE includes HEADER".
std::vector<std::string> UpwardIncludes(std::string_view folder, std::string_view file, const std::string& text) {
  std::vector<std::string> found;
  const Layer* from = FindLayer(folder);
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re", std::regex::multiline);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), include); it != std::sregex_iterator(); ++it) {
    const std::string header = (*it)[1];
    const size_t slash = header.find('/');
    // A name without a folder is a library's header on the include path.
    if (slash == std::string::npos) continue;
    const bool allowed = std::any_of(std::begin(kAllowedFromAll), std::end(kAllowedFromAll),
                                     [&](std::string_view to) { return header.starts_with(to); });
    if (allowed) continue;
    const Layer* to = LayerOfHeader(header);
    if (from != nullptr && to == from) continue;
    if (from == nullptr || to == nullptr || to->rank >= from->rank) {
      found.push_back(std::string(file) + " includes " + header);
    }
  }
  return found;
}

// The targets of a graphviz drawing of the build that lie on a loop of links
// (or between two loops): what is left once every target that links nothing
// left and every target nothing left links are taken away, again and again.
std::set<std::string> TargetsOnLoops(const std::string& dot) {
  std::map<std::string, std::string> names;
  static const std::regex node(R"re("(node\d+)"\s*\[\s*label\s*=\s*"([^"]*)")re");
  for (auto it = std::sregex_iterator(dot.begin(), dot.end(), node); it != std::sregex_iterator(); ++it) {
    names[(*it)[1]] = (*it)[2];
  }
  std::map<std::string, std::set<std::string>> links;
  for (const auto& [id, name] : names) links[name];
  static const std::regex edge(R"re("(node\d+)"\s*->\s*"(node\d+)")re");
  for (auto it = std::sregex_iterator(dot.begin(), dot.end(), edge); it != std::sregex_iterator(); ++it) {
    links[names[(*it)[1]]].insert(names[(*it)[2]]);
  }
  for (bool removed = true; removed;) {
    removed = false;
    for (auto it = links.begin(); it != links.end();) {
      const std::string& name = it->first;
      const bool linksNothing =
          std::none_of(it->second.begin(), it->second.end(), [&](const std::string& to) { return links.count(to); });
      const bool nothingLinksIt =
          std::none_of(links.begin(), links.end(), [&](const auto& entry) { return entry.second.count(name) > 0; });
      if (linksNothing || nothingLinksIt) {
        it = links.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
  }
  std::set<std::string> left;
  for (const auto& [name, to] : links) left.insert(name);
  return left;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LayerCheckTest, AnIncludeFromALowerLayerUpIsFound) {
  struct Case {
    std::string_view folder;
    std::string text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"documents", "#include \"documents/dom_tree.h\"\n#include \"report/error_report.h\"\n", {}},
      {"documents", "#include <string>\n#include \"script/engine.h\"\n", {"f.cpp includes script/engine.h"}},
      {"forms", "#include \"widgets/toolkit.h\"\n", {}},
      {"widgets", "  #  include \"forms/frame.h\"\n", {"f.cpp includes forms/frame.h"}},
      {"net", "#include \"devices/scanner.h\"\n", {"f.cpp includes devices/scanner.h"}},
      {"media", "#include \"runtime/runtime_state.h\"\n#include \"resources/builtin_resources.h\"\n",
       {"f.cpp includes runtime/runtime_state.h"}},
      {"runtime", "#include \"tools/lint/lint.h\"\n", {"f.cpp includes tools/lint/lint.h"}},
      {"shell", "#include \"tools/lint/lint.h\"\n#include \"tests/x.h\"\n", {"f.cpp includes tests/x.h"}},
      {"tools/lint", "#include \"tools/lint/lint_context.h\"\n#include \"runtime/config_reader.h\"\n", {}},
      {"tools/lint", "#include \"shell/host_catalog.h\"\n#include \"tools/pack/pack.h\"\n",
       {"f.cpp includes shell/host_catalog.h", "f.cpp includes tools/pack/pack.h"}},
      {"tools/lint", "#include \"tools/linter.h\"\n", {"f.cpp includes tools/linter.h"}},
      {"script", "// #include \"runtime/startup.h\" is a comment\n", {}},
      {"script", "#include \"duktape.h\"\n#include \"forms/frame.h\"\n", {"f.cpp includes forms/frame.h"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpwardIncludes(c.folder, "f.cpp", c.text), c.expected) << c.folder << ": " << c.text;
  }
}

TEST(LayerCheckTest, ALoopOfLinksIsFound) {
  auto dot = [](std::initializer_list<std::pair<int, int>> edges) {
    std::string text = "digraph \"t\" {\n";
    for (int i = 0; i < 5; ++i) {
      text += "    \"node" + std::to_string(i) + "\" [ label = \"t" + std::to_string(i) + "\", shape = egg ];\n";
    }
    for (auto [from, to] : edges) {
      text += "    \"node" + std::to_string(from) + "\" -> \"node" + std::to_string(to) + "\" [ style = dotted ]\n";
    }
    return text + "}\n";
  };
  EXPECT_EQ(TargetsOnLoops(dot({{1, 0}, {2, 1}, {3, 1}, {4, 2}, {4, 3}})), std::set<std::string>());
  EXPECT_EQ(TargetsOnLoops(dot({{1, 0}, {2, 1}, {1, 2}, {3, 1}})), (std::set<std::string>{"t1", "t2"}));
  EXPECT_EQ(TargetsOnLoops(dot({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 0}})),
            (std::set<std::string>{"t0", "t1", "t2", "t3"}));
  EXPECT_EQ(TargetsOnLoops(dot({{0, 0}})), std::set<std::string>{"t0"});
}

TEST(LayersTest, NoLayerIncludesALayerAboveIt) {
  std::vector<std::string> found;
  for (const Layer& layer : kLayers) {
    const fs::path folder = fs::path(TOVREL_SOURCE_DIR) / layer.folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      const std::string file = fs::relative(entry.path(), TOVREL_SOURCE_DIR).string();
      for (std::string& include : UpwardIncludes(layer.folder, file, ReadText(entry.path()))) {
        found.push_back(std::move(include));
      }
    }
  }
  std::string listed;
  for (const std::string& line : found) listed += "  " + line + "\n";
  EXPECT_TRUE(found.empty()) << "includes against the layer order (lowest first: platform, report, documents, "
                                "script, widgets net devices, forms, table media, runtime, tools/lint, shell):\n"
                             << listed;
}

TEST(LayersTest, TheTargetsLinkWithoutALoop) {
  const fs::path scratch = MakeScratchDirectory("layers");
  ASSERT_FALSE(scratch.empty());
  const fs::path dot = scratch / "graph" / "targets.dot";
  const std::string command = std::string("\"") + TOVREL_CMAKE_COMMAND + "\" -S \"" + TOVREL_SOURCE_DIR + "\" -B \"" +
                              (scratch / "tree").string() + "\" -G \"" + TOVREL_CMAKE_GENERATOR +
                              "\" -DTOVREL_TESTS=OFF -DTOVREL_GUI=" + (TOVREL_GRAPH_GUI[0] == '1' ? "ON" : "OFF") +
                              " --graphviz=\"" + dot.string() + "\" > \"" +
                              (scratch / "configure.log").string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  const std::string graph = ReadText(dot);
  const std::string log = ReadText(scratch / "configure.log");
  fs::remove_all(scratch);
  ASSERT_EQ(status, 0) << command << "\n" << log;
  ASSERT_NE(graph.find("tovrel_platform"), std::string::npos) << "no drawing of the targets:\n" << log;
  std::string loop;
  for (const std::string& name : TargetsOnLoops(graph)) loop += " " + name;
  EXPECT_TRUE(loop.empty()) << "these targets link in a loop:" << loop;
}

}  // namespace
}  // namespace tovrel
