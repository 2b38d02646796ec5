/*
 * Turns the words after the program name into a CommandLine and supplies the help text and two
 * paths derived from the program's own. Parsing is driven by two tables that map an option name to
 * the member it sets, one for flags and one for options with a value. After the words are read, a
 * chain of checks tests how the options combine. The first problem found ends up in error and the
 * later checks are skipped, so a caller must look at error before using the other fields.
 */
#include "shell/command_line.h"

#include "shell/data_locations.h"
#include "shell/device_zoom.h"

namespace tovrel {
namespace {

// The pointer to member lets one loop fill any of these fields. A new option of this sort needs a
// member and a table row, plus its line in UsageText, which is written by hand.
struct ValueOption {
  const char* name;
  std::optional<std::string> CommandLine::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"--cache-dir", &CommandLine::cacheDirectory},
    {"--screenshot", &CommandLine::screenshotFile},
    {"--actions", &CommandLine::actionsFile},
    {"--record", &CommandLine::recordFile},
    {"--start-url", &CommandLine::startUrl},
    {"--diagnostics", &CommandLine::diagnosticsFile},
    {"--zoom", &CommandLine::zoomText},
};

struct FlagOption {
  const char* name;
  bool CommandLine::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"--help", &CommandLine::help},
    {"--version", &CommandLine::version},
    {"--headless", &CommandLine::headless},
    {"--update-screenshots", &CommandLine::updateScreenshots},
    {"--allow-errors", &CommandLine::allowErrors},
    {"--watch", &CommandLine::watch},
};

}  // namespace

std::optional<std::string> CommandLine::Configuration() const {
  // Two or more locations open none of them, rather than the first.
  if (locations.size() != 1) return std::nullopt;
  return locations.front().substr(0, kLocationCapacity - 1);
}

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  // Stops at the first error, so a later bad word cannot replace the message.
  for (size_t i = 0; i < words.size() && line.error.empty(); ++i) {
    const std::string& word = words[i];
    // Only a double dash marks an option: "-h" is taken as a location.
    if (word.rfind("--", 0) != 0) {
      line.locations.push_back(word);
      continue;
    }
    bool known = false;
    for (const FlagOption& flag : kFlagOptions) {
      if (word == flag.name) {
        line.*flag.field = true;
        known = true;
      }
    }
    for (const ValueOption& option : kValueOptions) {
      std::string name = option.name;
      if (word == name) {
        known = true;
        // The next word is taken as the value whatever it looks like: "--zoom --watch" sets
        // zoomText to "--watch" and leaves watch off, and the zoom check then reports it.
        if (i + 1 >= words.size()) {
          line.error = name + " needs a value";
        } else {
          line.*option.field = words[++i];
        }
      } else if (word.rfind(name + "=", 0) == 0) {
        known = true;
        // For "--zoom=3" the name has 6 characters, so the value starts at index 7 and is "3".
        // "--record=" gives an empty value that still counts as present. Flags have no such form,
        // so "--watch=1" is an unknown option.
        line.*option.field = word.substr(name.size() + 1);
      }
    }
    if (!known) line.error = "unknown option " + word;
  }
  if (line.error.empty() && line.zoomText) {
    // ParseZoom gives no value for text it does not accept; zoom is set only when the option was
    // given and passed.
    line.zoom = ParseZoom(*line.zoomText);
    if (!line.zoom) line.error = "--zoom takes a whole number from 1 to " + std::to_string(kMaxZoom);
  }
  if (line.error.empty() && (line.screenshotFile || line.actionsFile) && !line.headless) {
    line.error = "--screenshot and --actions need --headless";
  }
  // Configuration() has a value only for exactly one location, so this refuses both none and
  // several.
  if (line.error.empty() && line.watch && !line.Configuration()) {
    line.error = "--watch needs one configuration file";
  }
  // Testing actionsFile is enough: the check above has already refused --actions without
  // --headless.
  if (line.error.empty() && line.updateScreenshots && !line.actionsFile) {
    line.error = "--update-screenshots needs --headless --actions";
  }
  if (line.error.empty() && line.allowErrors && !line.actionsFile) {
    line.error = "--allow-errors needs --actions";
  }
  if (line.error.empty() && line.recordFile && line.headless) {
    line.error = "--record records what a user does in a windowed run; a headless run replays with --actions";
  }
  return line;
}

std::string UsageText(const std::string& program) {
  return "usage: " + program +
         " [options] [CONFIG]\n"
         "Shows the Tovrel Reader device. CONFIG, a configuration file or http:// or\n"
         "https:// URL, is installed and opened at start; a reader that is already\n"
         "running opens it instead.\n"
         "\n"
         "  --help               this text\n"
         "  --version            the program's version\n"
         "  --headless           run without a display (message boxes are printed)\n"
         "  --cache-dir DIR      directory of the document store (default: cache in the\n"
         "                       working directory when there is one, else\n"
         "                       $XDG_DATA_HOME/tovrel/cache)\n"
         "  --screenshot FILE    with --headless: write the device picture and exit\n"
         "  --actions FILE       with --headless: drive the application from FILE; an\n"
         "                       error box no `expect box` line took fails the run\n"
         "  --watch              with CONFIG whose AppRootDir is a folder: reopen the\n"
         "                       application whenever its document, pictures or\n"
         "                       configuration change (a document with errors is refused)\n"
         "  --update-screenshots with --actions: expect screenshot writes its reference\n"
         "                       pictures instead of comparing\n"
         "  --allow-errors       with --actions: error boxes alone do not fail the run\n"
         "  --record FILE        write every action of this (windowed) run to FILE as\n"
         "                       an actions file for --headless --actions\n"
         "  --start-url URL      the start application's URL\n"
         "  --zoom N             draw the device N times as large, pixel for pixel\n"
         "                       (default: TOVREL_ZOOM, else QT_SCALE_FACTOR rounded\n"
         "                       down, else the largest that fits the screen; 1 headless)\n"
         "  --diagnostics FILE   write a diagnostics archive (.tar.gz) for support and exit\n";
}

std::string ProgramDirectory(const std::string& programPath) {
  // "/opt/bin/tovrel" gives "/opt/bin/". A bare "tovrel", as found through PATH, has no slash and
  // gives "".
  size_t slash = programPath.rfind('/');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

std::string OverridePathFor(const std::string& programPath) {
  // The program path is cut to 259 characters before its directory is taken, the same limit as for
  // locations. When there is no data directory the result stays empty, instead of a bare file name
  // that would refer to the working directory.
  std::string directory = DataDirectoryFor(ProgramDirectory(programPath.substr(0, kLocationCapacity - 1)));
  return directory.empty() ? std::string() : directory + "ApplicationMenu.xml";
}

}  // namespace tovrel
