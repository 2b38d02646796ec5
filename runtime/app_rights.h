// What one application may do to the others and to the machine.
//
// The start application acts for the user (the user types the path or picks
// the application), and so does the reader itself: they may do what the user
// may. Every other application is code a server sent: it reads local files
// only inside its own folders (its files folder, where tvrfile writes, and
// its AppRootDir when that is a local folder), never in the store folder,
// which holds every application's saved values and the byte-code key; it
// updates and deletes only applications of its own origin; and what it
// installs in one run is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

// Boxes of their own (the reader's error numbers; no other place uses them).
constexpr int kErrorInstallQuota = 5350;     // "Too many applications installed."
constexpr int kErrorStoreFull = 5351;        // "The document store is full."
constexpr int kErrorNotYourApplication = 5738;  // "Not allowed to change this application."

// Applications one application (other than the start application) may
// install in one run of the reader: a suite installs its companions, a loop
// of installs is stopped.
constexpr int kMaxInstallsPerApplication = 16;
// No configuration is installed while the store files together take this
// many bytes or more (each document is bounded by the document heap).
constexpr uint64_t kMaxStoreBytes = 64ull * 1024 * 1024;

// The application whose rights the running host call has: the application
// whose code made it, unless that code runs at another application's
// request (ActingFor); then that application's. Empty for the reader itself.
std::string CallingApplication();

// While one lives, code runs at the request of app (the caller of the moment
// a host instruction named another application's function, or the sender of
// the request whose notify function runs): the first requester that does not
// act for the user gives the rights. So no application borrows the start
// application's rights by having its functions called.
class ActingFor {
 public:
  explicit ActingFor(std::string app);
  ~ActingFor();
  ActingFor(const ActingFor&) = delete;
  ActingFor& operator=(const ActingFor&) = delete;
};

// True for the reader itself and the start application.
bool ActsForUser(std::string_view caller);

// The file a local read of path by caller opens: path itself for the user;
// for any other application its real path (a relative name taken in the
// application's files folder, links and ".." resolved) when that lies in one
// of its own folders and outside the store folder; nothing otherwise.
std::optional<std::string> ResolveLocalRead(std::string_view caller, std::string_view path);

// The real path of path when it names an existing file in one of appName's
// own folders (a relative name in its files folder), outside the store
// folder; nothing otherwise. Holds for the start application as well.
std::optional<std::string> ResolveOwnFile(std::string_view appName, std::string_view path);

// What sys.ShowDocument hands the desktop for target: an http:// or https://
// URL as it is; a document file (by its type, regular and not executable)
// through ResolveOwnFile; nothing for anything else (programs, scripts,
// desktop entries, other schemes).
std::optional<std::string> DocumentToShow(std::string_view caller, std::string_view target);

// The real path of an existing local folder that lies in caller's own
// folders; nothing otherwise. For the user every existing folder.
std::optional<std::string> ResolveOwnFolder(std::string_view caller, std::string_view folder);

// The folder tvrfile writes into for appName (it may not exist yet).
std::string FilesFolderOf(std::string_view appName);

// The origin of an AppRootDir: "scheme://host:port" for a URL (host in lower
// case, the default port written out), the real path for a local folder;
// empty when there is none.
std::string OriginOf(std::string_view rootDir);

// Whether caller may update or delete target. The user may; an application
// may change itself and applications of its own origin. When it may not,
// shows kErrorNotYourApplication saying why and returns false. Nobody may
// delete the start application (refused without a box for the user).
enum class Change { kUpdate, kDelete };
bool MayChange(std::string_view caller, std::string_view target, Change change);

// Lowers the store's bound for tests; 0 restores kMaxStoreBytes.
void SetMaxStoreBytes(uint64_t bytes);

// Whether caller may install one more application now: false after the box
// of the bound it met (kErrorInstallQuota or kErrorStoreFull).
bool MayInstall(std::string_view caller);
// Counts one installation made by caller.
void CountInstall(std::string_view caller);
// Forgets the installations counted so far (a new run).
void ResetInstallCounts();

}  // namespace tovrel
