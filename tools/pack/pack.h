// tovrel-pack: makes an application ready to serve. The document is checked
// with the linter, then written as NAME.xml, as NAME.xml.gz in the compressed
// form the reader downloads first, and with a configuration template
// NAME.cfg; finally the output is loaded back through the reader's own
// download path and parsed and compiled as the reader does, to prove it opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::pack {

// The compressed copy the reader can take: a zlib stream that inflates to at
// most the reader's ceiling of 20 times its size, at the highest level that
// stays within it. None when no level gives a copy smaller than the document.
struct Compressed {
  std::string bytes;
  int level = 0;
};
std::optional<Compressed> CompressForReader(std::string_view document);

// The application's name: the app element's `name` when the store would
// take it as a file name, else the file's name without its extension.
std::string ApplicationName(std::string_view documentText, const std::string& documentPath);

// The configuration template: appname, AppRootDir and, commented out, every
// key the script reads with preference.GetPreference.
std::string ConfigTemplate(const std::string& name, const std::string& rootDir,
                           const std::vector<std::string>& preferenceKeys);

// Loads NAME from rootDir through the reader's download path, then parses
// and compiles it; true when it opens and its text equals expected.
// *problem says what went wrong otherwise.
bool OpensThroughDownload(const std::string& name, const std::string& rootDir, std::string_view expected,
                          std::string* problem);

// The command: tovrel-pack [--force] FILE.xml [-o DIR]. Returns 0 when the
// output was written and opens, 1 when the document has errors (nothing is
// written without --force) or the output does not open, 2 for a bad command
// line or a file that cannot be read or written.
int RunPack(const std::vector<std::string>& arguments, std::string& out, std::string& err);

}  // namespace tovrel::pack
