/*
 * Runs actions files through the headless reader, several processes at a time, and reports which
 * passed. RunTests collects the files, gives each a Job with its own scratch folder, and keeps up
 * to the chosen number of children running. StartJob picks the configuration and forks the reader;
 * once waitpid has reaped the child, FinishJob reads back what it wrote. The finished FileResults
 * then go to the line, TAP and JUnit writers. A single thread does all of this, so the job table
 * needs no lock.
 */
#include "tools/test/test_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace tovrel::testrun {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kActionsExtension = ".actions";
constexpr std::string_view kConfigPrefix = "# config:";
// More parallel runs than this only queue for the same processors.
constexpr int kMaxJobs = 256;

// Takes plain decimal digits only, so a sign, a space or an empty text is refused. On failure
// *value keeps what it held.
bool ReadNumber(const std::string& text, int low, int high, int* value) {
  // At most nine digits, 999999999, fit an int, so std::stoi cannot throw for overflow.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int number = std::stoi(text);
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

// A file that cannot be opened gives an empty text rather than an error, so a run that left no
// output file reads as silent.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // getline stops at the line feed, so a file with CRLF line ends would leave a carriage return at
  // the end of the configuration name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// Latin-1 bytes (the reader's texts) as UTF-8; XML 1.0 has no place for
// control characters other than tab and the line ends, so those are written
// as the runner writes them in texts.
std::string XmlText(std::string_view text) {
  std::string out;
  // The bytes must be unsigned: as a signed char, 0xE9 would be negative and pass for a control
  // character below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': case '\n': case '\r': out += static_cast<char>(c); break;
      default:
        // Byte 0x1B becomes the four characters \x1B, high digit first.
        if (c < 0x20 || c == 0x7F) {
          static const char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c >= 0x80) {
          // Two UTF-8 bytes cover 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
          // 0xA9.
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string Seconds(double seconds, int decimals = 3) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
  return text;
}

// The reader: beside this program (an installed tree), in the build tree's
// shell folder, else whatever PATH finds.
std::string DefaultReader() {
  // With the error code, a link that cannot be read falls through to the PATH lookup instead of
  // throwing.
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // For a program at build/tools/tovrel-test the candidates are build/tools/tovrel and then
    // build/shell/tovrel.
    for (const fs::path& candidate : {self.parent_path() / "tovrel", self.parent_path().parent_path() / "shell" / "tovrel"}) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  // A name without a slash makes execvp in StartJob search PATH.
  return "tovrel";
}

// The failure's own lines: what the reader wrote on its error stream.
std::string Indented(std::string_view text) {
  std::string out;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) out += "    " + line + "\n";
  return out;
}

// One line that sums up a failed run, for the reports. The time limit is tested first because a
// run killed for it also has no exit status of its own.
std::string FailureMessage(const FileResult& result) {
  if (result.timedOut) return "stopped after the time limit";
  if (result.status < 0) return "the reader did not start or was killed";
  std::istringstream lines(result.errors);
  std::string line;
  // The first line that is not blank stands for the whole error output; the exit status is named
  // only when there is none.
  while (std::getline(lines, line)) {
    if (!Trim(line).empty()) return line;
  }
  return "the reader ended with status " + std::to_string(result.status);
}

// One actions file on its way through RunTests. pid is above zero only while a child runs; a job
// that never got one has the reason in startError.
struct Job {
  FileResult result;
  fs::path work;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
  std::string startError;
};

// Starts the reader on one file in its own scratch folder; its output goes
// to files there.
void StartJob(const Options& options, const std::string& reader, Job& job) {
  // The clock for the time limit and for the reported duration starts here, so the search for a
  // configuration counts too.
  job.started = std::chrono::steady_clock::now();
  // The child changes its working directory before it runs the reader, so a relative path would no
  // longer lead to the file.
  const fs::path actions = fs::absolute(job.result.file);
  ConfigChoice config = FindConfiguration(actions.string());
  if (!config.error.empty()) {
    // Returning with pid still -1 tells RunTests that there is no child to wait for.
    job.startError = config.error;
    return;
  }
  // Each run has its store under its own work folder, so parallel runs do not see each other's
  // stored documents.
  std::vector<std::string> words = {reader, "--headless", "--zoom", "1", "--cache-dir", (job.work / "store").string(),
                                    "--actions", actions.string()};
  if (options.updateScreenshots) words.push_back("--update-screenshots");
  if (config.path) words.push_back(*config.path);
  const std::string out = (job.work / "stdout").string();
  const std::string err = (job.work / "stderr").string();
  // A configuration file's folder is the working directory, so that an
  // AppRootDir of "." names the folder it lies in, whichever file runs it.
  const bool localConfig = config.path && config.path->find("://") == std::string::npos;
  // A configuration given by URL has no folder here, so such a run, like one without a
  // configuration, works in the folder of the actions file.
  const std::string folder =
      localConfig ? fs::path(*config.path).parent_path().string() : actions.parent_path().string();
  // execvp wants writable char pointers and a null at the end. They point into words, which must
  // not change from here until the exec.
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int nullFd = open("/dev/null", O_RDONLY);
    // The child leaves by _exit so that it neither runs the parent's exit handlers nor flushes
    // stdio buffers copied by the fork, which would print pending output twice.
    if (outFd < 0 || errFd < 0 || nullFd < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Its own process group, so a run stopped at the time limit takes its children along.
    setpgid(0, 0);
    // execvp returns only when it failed. By now descriptor 2 is the job's stderr file, so the
    // message below ends up in this job's report.
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "tovrel-test: cannot run %s\n", argv[0]);
    _exit(127);
  }
  if (pid < 0) {
    job.startError = "cannot start the reader";
    return;
  }
  job.pid = pid;
}

// Call this once waitpid has reaped the child: the output files are then read after the reader has
// ended, and the pid is no longer valid.
void FinishJob(Job& job, int waitStatus) {
  job.result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count();
  job.result.output = ReadFile(job.work / "stdout");
  job.result.errors = ReadFile(job.work / "stderr");
  // A child ended by a signal has no exit status, so status keeps its initial value.
  if (WIFEXITED(waitStatus)) job.result.status = WEXITSTATUS(waitStatus);
  // A run can end with status 0 just as its limit expires; once marked as timed out it still
  // counts as failed.
  job.result.passed = !job.result.timedOut && job.result.status == 0;
  job.pid = -1;
}

}  // namespace

std::string UsageText() {
  return "usage: tovrel-test [-j N] [--junit FILE] [--tap] [--update-screenshots] [--reader PATH]\n"
         "                   [--timeout SECONDS] PATH...\n"
         "Runs every actions file (NAME.actions) under the paths through the headless reader,\n"
         "in parallel, each in a scratch store, and prints one line per file and a summary.\n"
         "A file names its configuration in a first line \"# config: PATH\"; else NAME.cfg\n"
         "beside it, else the only .cfg in its folder is opened (none: the start application);\n"
         "a run's working directory is its configuration's folder.\n"
         "\n"
         "  -j N                  runs at a time (default: one per processor)\n"
         "  --junit FILE          also write a JUnit XML report to FILE\n"
         "  --tap                 print a TAP report instead of the lines\n"
         "  --update-screenshots  rewrite the reference pictures of expect screenshot\n"
         "  --reader PATH         the reader to run (default: tovrel beside this program)\n"
         "  --timeout SECONDS     stop a run after this long (default 300)\n"
         "  --help                this text\n"
         "Exit status: 0 when every file passed, 1 when one failed, 2 for a usage error.\n";
}

// Returns the text of the first error, or an empty string when all is well. After an error,
// options holds whatever was read before it.
std::string ParseOptions(const std::vector<std::string>& words, Options* options) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Takes the following word as the option's value and moves i past it, so the loop does not
    // read it again as an option. At the end of the words it returns false and moves nothing.
    auto value = [&](std::string* into) -> bool {
      if (i + 1 >= words.size()) return false;
      *into = words[++i];
      return true;
    };
    std::string text;
    if (word == "--help" || word == "-h") {
      options->help = true;
    } else if (word == "--tap") {
      options->tap = true;
    } else if (word == "--update-screenshots") {
      options->updateScreenshots = true;
    } else if (word == "-j" || word.rfind("-j", 0) == 0) {
      // Both "-j 8" and "-j8" are taken. In the joined form the comma expression stores "8" and
      // yields false, meaning no error; a word such as "-jobs" also lands here and is refused by
      // ReadNumber.
      if (word == "-j" ? !value(&text) : (text = word.substr(2), false)) return "-j needs a number";
      if (!ReadNumber(text, 1, kMaxJobs, &options->jobs)) return "-j takes a number from 1 to " + std::to_string(kMaxJobs);
    } else if (word == "--junit") {
      if (!value(&text)) return "--junit needs a file";
      options->junitFile = text;
    } else if (word == "--reader") {
      if (!value(&options->reader)) return "--reader needs a path";
    } else if (word == "--timeout") {
      // The upper bound of 86400 seconds is one day.
      if (!value(&text) || !ReadNumber(text, 1, 86'400, &options->timeoutSeconds)) {
        return "--timeout takes a number of seconds";
      }
    } else if (word.rfind('-', 0) == 0 && word != "-") {
      // A lone "-" is not an option and goes on to be a path.
      return "unknown option " + word;
    } else {
      options->paths.push_back(word);
    }
  }
  // Asking for help lifts the need for a path, but the other words are still checked.
  if (!options->help && options->paths.empty()) return "no PATH given";
  return "";
}

std::vector<std::string> FindActionsFiles(const std::vector<std::string>& paths, std::string* error) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code code;
    // A file named outright is taken whatever its extension; the extension filter applies only to
    // files found inside folders.
    if (fs::is_regular_file(path, code)) {
      files.push_back(path);
      continue;
    }
    // Each bad path adds a line and the loop goes on, so one run names them all.
    if (!fs::is_directory(path, code)) {
      *error += "no file or folder " + path + "\n";
      continue;
    }
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, code);
         it != fs::recursive_directory_iterator(); it.increment(code)) {
      // code holds the outcome of opening the folder or of the last step; the walk through this
      // folder ends at an error and keeps the files found so far.
      if (code) break;
      if (it->is_regular_file(code) && it->path().extension() == kActionsExtension) files.push_back(it->path().string());
    }
  }
  // unique removes only equal neighbours, so the sort must come first. It also fixes the order of
  // the report, whatever order the file system lists files in.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Tries the first line, then the .cfg of the same name, then a lone .cfg in the folder. With
// neither path nor error set on return, the reader is started without a configuration.
ConfigChoice FindConfiguration(const std::string& actionsFile) {
  const fs::path actions(actionsFile);
  // A bare file name has an empty parent path, which cannot be listed as a folder.
  const fs::path folder = actions.parent_path().empty() ? fs::path(".") : actions.parent_path();
  ConfigChoice choice;
  const std::string first = FirstLine(actions);
  if (first.rfind(kConfigPrefix, 0) == 0) {
    const std::string named = Trim(std::string_view(first).substr(kConfigPrefix.size()));
    // A URL is handed to the reader as it stands.
    if (named.rfind("http://", 0) == 0 || named.rfind("https://", 0) == 0) {
      choice.path = named;
      return choice;
    }
    // A relative name counts from the folder of the actions file, not from where the tests were
    // started.
    const fs::path path = fs::path(named).is_absolute() ? fs::path(named) : folder / named;
    // A prefix with nothing after it is an error too, shown as "(none)"; it does not fall back to
    // the search below.
    if (named.empty() || !fs::is_regular_file(path)) {
      choice.error = "the configuration " + (named.empty() ? std::string("(none)") : path.string()) +
                     " named on the first line does not exist";
      return choice;
    }
    // The path must be absolute because StartJob hands it to a child that works in another folder.
    // "/t/a/../b.cfg" becomes "/t/b.cfg" by text alone, without following links.
    choice.path = fs::absolute(path).lexically_normal().string();
    return choice;
  }
  fs::path beside = actions;
  // For login.actions this is login.cfg.
  beside.replace_extension(".cfg");
  if (fs::is_regular_file(beside)) {
    choice.path = fs::absolute(beside).lexically_normal().string();
    return choice;
  }
  std::vector<fs::path> found;
  std::error_code code;
  // A folder that cannot be listed yields no entries and so counts as one without a configuration.
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    if (entry.is_regular_file(code) && entry.path().extension() == ".cfg") found.push_back(entry.path());
  }
  if (found.size() == 1) {
    choice.path = fs::absolute(found.front()).lexically_normal().string();
  } else if (found.size() > 1) {
    // Several candidates are an error rather than a pick, since the result would depend on which
    // one was opened.
    choice.error = "its folder holds " + std::to_string(found.size()) + " .cfg files and none is " +
                   beside.filename().string() + ": name one with a first line \"# config: PATH\"";
  }
  return choice;
}

std::string ResultLines(const FileResult& result) {
  std::string line = std::string(result.passed ? "ok   " : "FAIL ") + result.file + " (" +
                     Seconds(result.seconds, 2) + " s)\n";
  if (result.passed) return line;
  if (result.timedOut) return line + "    stopped after the time limit\n" + Indented(result.errors);
  // A reader that failed without a word still gets a reason, here its exit status or that it was
  // killed.
  if (result.errors.empty()) return line + "    " + FailureMessage(result) + "\n";
  return line + Indented(result.errors);
}

// Three results with one failure in 1.5 seconds read "3 files: 2 passed, 1 failed (1.50 s)".
std::string SummaryLine(const std::vector<FileResult>& results, double seconds) {
  size_t failed = std::count_if(results.begin(), results.end(), [](const FileResult& r) { return !r.passed; });
  std::string line = std::to_string(results.size()) + (results.size() == 1 ? " file: " : " files: ") +
                     std::to_string(results.size() - failed) + " passed, " + std::to_string(failed) + " failed";
  return line + " (" + Seconds(seconds, 2) + " s)\n";
}

std::string JUnitReport(const std::vector<FileResult>& results, double seconds) {
  size_t failed = std::count_if(results.begin(), results.end(), [](const FileResult& r) { return !r.passed; });
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites name=\"tovrel-test\" tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
         std::to_string(failed) + "\" time=\"" + Seconds(seconds) + "\">\n";
  // There is just one suite, so its totals repeat those of the root element. Every run that did
  // not pass is counted as a failure, so errors stays 0.
  xml += "  <testsuite name=\"tovrel-test\" tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
         std::to_string(failed) + "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(seconds) + "\">\n";
  for (const FileResult& result : results) {
    const fs::path file(result.file);
    // The file forms/login.actions becomes test case "login" of class "forms".
    xml += "    <testcase name=\"" + XmlText(file.stem().string()) + "\" classname=\"" +
           XmlText(file.parent_path().string()) + "\" file=\"" + XmlText(result.file) + "\" time=\"" +
           Seconds(result.seconds) + "\"";
    if (result.passed) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n      <failure message=\"" + XmlText(FailureMessage(result)) + "\">" + XmlText(result.errors) +
           "</failure>\n";
    if (!result.output.empty()) xml += "      <system-out>" + XmlText(result.output) + "</system-out>\n";
    xml += "    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

std::string TapReport(const std::vector<FileResult>& results) {
  // The plan "1..N" can stand at the top because the report is written only after all runs have
  // ended.
  std::string tap = "TAP version 13\n1.." + std::to_string(results.size()) + "\n";
  for (size_t i = 0; i < results.size(); ++i) {
    const FileResult& result = results[i];
    tap += std::string(result.passed ? "ok " : "not ok ") + std::to_string(i + 1) + " - " + result.file + "\n";
    if (result.passed) continue;
    // The detail block is YAML: four spaces put each error line inside the literal text that
    // "output: |" opens.
    tap += "  ---\n  message: \"" + FailureMessage(result) + "\"\n  output: |\n";
    std::istringstream lines(result.errors);
    std::string line;
    while (std::getline(lines, line)) tap += "    " + line + "\n";
    tap += "  ...\n";
  }
  return tap;
}

// Returns 0 when all files passed, 1 when one did not, and 2 when nothing could be run or the
// JUnit file could not be written.
int RunTests(const Options& options, std::FILE* out, std::FILE* err) {
  std::string error;
  std::vector<std::string> files = FindActionsFiles(options.paths, &error);
  // A single bad path stops everything before any reader starts, so a mistyped folder cannot pass
  // as a success.
  if (!error.empty()) {
    std::fprintf(err, "tovrel-test: %s", error.c_str());
    return 2;
  }
  if (files.empty()) {
    std::fprintf(err, "tovrel-test: no .actions files under the paths given\n");
    return 2;
  }
  const std::string reader = options.reader.empty() ? DefaultReader() : options.reader;
  std::string scratchTemplate = (fs::temp_directory_path() / "tovrel-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  if (!mkdtemp(scratchTemplate.data())) {
    std::fprintf(err, "tovrel-test: cannot make a scratch folder in %s\n", fs::temp_directory_path().c_str());
    return 2;
  }
  const fs::path scratch(scratchTemplate);
  // hardware_concurrency may return 0 when the number is unknown; without the floor of 1 no job
  // would ever start.
  const int jobs = options.jobs > 0 ? options.jobs
                                    : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const auto started = std::chrono::steady_clock::now();

  // The vector has its full size from the start and never grows, so a job's index and references
  // to it stay valid. Index i is also its place in the report.
  std::vector<Job> all(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    all[i].result.file = files[i];
    all[i].work = scratch / std::to_string(i);
    // The folder must exist before the fork, as the child opens its output files in it.
    fs::create_directories(all[i].work);
  }
  size_t next = 0;
  size_t reported = 0;
  // Maps a child's process id to its job's index, which is how waitpid's answer finds its job.
  std::map<pid_t, size_t> running;
  std::vector<bool> done(files.size(), false);
  // Results are printed in file order as soon as every earlier one is known.
  auto report = [&] {
    // If job 1 ends before job 0, nothing is printed until job 0 is done, and then both are.
    while (reported < all.size() && done[reported]) {
      if (!options.tap) std::fputs(ResultLines(all[reported].result).c_str(), out);
      std::fflush(out);
      ++reported;
    }
  };
  while (reported < all.size()) {
    // Fills the free slots. A job that could not start takes none and is done at once, so the loop
    // goes straight on to the next file.
    while (running.size() < static_cast<size_t>(jobs) && next < all.size()) {
      Job& job = all[next];
      StartJob(options, reader, job);
      if (job.pid > 0) {
        running[job.pid] = next;
      } else {
        job.result.errors = job.startError + "\n";
        done[next] = true;
      }
      ++next;
    }
    report();
    // Nothing runs only when no file is left to start, and report has then printed them all, so
    // the loop ends.
    if (running.empty()) continue;
    int status = 0;
    // WNOHANG returns at once when no child has ended; a blocking wait would keep the time limits
    // below from being checked.
    pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended > 0 && running.count(ended)) {
      size_t index = running[ended];
      running.erase(ended);
      FinishJob(all[index], status);
      done[index] = true;
      // Goes back without sleeping, so the freed slot is filled at once and other ended children
      // are collected.
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto& [pid, index] : running) {
      Job& job = all[index];
      // timedOut makes sure the signal is sent once. The job stays in the map until waitpid
      // reports its end, so it holds its slot till then.
      if (!job.result.timedOut && now - job.started > std::chrono::seconds(options.timeoutSeconds)) {
        job.result.timedOut = true;
        // A negative id addresses the whole process group. The second call reaches the child
        // itself in case it has not yet made its group.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
      }
    }
    // The pause keeps the loop from using a whole processor; a child's end, and so its measured
    // time, may be noticed about 20 ms late.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<FileResult> results;
  results.reserve(all.size());
  for (const Job& job : all) results.push_back(job.result);
  if (options.tap) {
    std::fputs(TapReport(results).c_str(), out);
  } else {
    std::fputs(SummaryLine(results, seconds).c_str(), out);
  }
  int exitStatus = std::all_of(results.begin(), results.end(), [](const FileResult& r) { return r.passed; }) ? 0 : 1;
  if (options.junitFile) {
    std::ofstream junit(*options.junitFile, std::ios::binary | std::ios::trunc);
    junit << JUnitReport(results, seconds);
    // A file that could not be opened shows up here too, since writing to it leaves the stream
    // failed. Status 2 then replaces the result of the tests.
    if (!junit) {
      std::fprintf(err, "tovrel-test: cannot write %s\n", options.junitFile->c_str());
      exitStatus = 2;
    }
  }
  std::error_code ignored;
  // Errors are dropped on purpose: a leftover scratch folder does not change the outcome of the
  // tests.
  fs::remove_all(scratch, ignored);
  return exitStatus;
}

}  // namespace tovrel::testrun
