#include "script/byte_code.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "documents/document_store.h"
#include "documents/held_writes.h"
#include "script/engine.h"
#include "script/script_state.h"
#include "script/sha256.h"

namespace tovrel {
namespace {

using Key = std::array<unsigned char, kByteCodeKeyBytes>;
using Tag = std::array<unsigned char, kByteCodeTagBytes>;

using KeyState = ByteCodeKeyState;

KeyState& State() { return ScriptPart().byteCodeKey; }

void PutWord(std::vector<char>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

static_assert(kByteCodeTagBytes == kSha256Bytes, "tags are whole HMAC-SHA-256 digests");

// Fills key with bytes from the system's random source; false when it has none.
bool RandomKey(Key* key) {
  size_t filled = 0;
  while (filled < key->size()) {
    const ssize_t n = getrandom(key->data() + filled, key->size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    filled += static_cast<size_t>(n);
  }
  return true;
}

uint32_t GetWord(std::span<const char> in, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(in[offset + i]);
  return value;
}

// Reads a key file that only its owner, the user, can read or write; false
// for anything else (missing, a link, shared with others, the wrong size).
bool ReadKeyFile(const std::string& path, Key* key) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_size == static_cast<off_t>(key->size());
  ok = ok && read(fd, key->data(), key->size()) == static_cast<ssize_t>(key->size());
  close(fd);
  return ok;
}

// Writes key as the key file, readable by the user alone. The file appears
// whole or not at all.
bool WriteKeyFile(const std::string& path, const Key& key) {
  const std::string temporary = path + ".new";
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// The installation's key: the store's key file, made on first use. Without a
// usable store directory a random key serves this run only, so byte code is
// then trusted only within the run that compiled it. While the store's
// writes are held (a start before its first frame) the new file waits with
// them: it is written before any store file tagged with it.
bool LoadKey(KeyState& state) {
  const std::string path = state.directory + "/" + std::string(kByteCodeKeyFile);
  if (ReadKeyFile(path, &state.key)) return true;
  // No randomness at all would leave a key others could know: then nothing
  // is trusted (the next block tries again).
  if (!RandomKey(&state.key)) return false;
  if (EnsureCacheDirectory()) {
    WriteOrHold(path, [path, key = state.key] { return WriteKeyFile(path, key); });
  }
  return true;
}

// The key tags are made with: HMAC-SHA-256 of the engine version under the
// installation's key, so that a block of an older engine never passes as one
// of this engine. Null when there is no key.
const Tag* TagKey() {
  KeyState& state = State();
  const std::string& directory = GetCacheDirectory();
  if (state.loaded && state.directory == directory) return &state.versionKey;
  state.directory = directory;
  state.loaded = false;
  if (!LoadKey(state)) return nullptr;
  const uint32_t version = EngineVersion();
  unsigned char versionBytes[4];
  for (int i = 0; i < 4; ++i) versionBytes[i] = static_cast<unsigned char>(version >> (8 * i));
  state.versionKey = HmacSha256(state.key, versionBytes);
  state.loaded = true;
  return &state.versionKey;
}

// HMAC-SHA-256 of the dump under the tag key.
bool ComputeTag(std::span<const char> dump, Tag* tag) {
  const Tag* key = TagKey();
  if (key == nullptr) return false;
  *tag = HmacSha256(*key, std::span(reinterpret_cast<const unsigned char*>(dump.data()), dump.size()));
  return true;
}

}  // namespace

std::vector<char> WrapByteCode(std::span<const char> dump) {
  Tag tag{};
  if (!ComputeTag(dump, &tag)) return {};
  std::vector<char> out;
  out.reserve(kByteCodeHeaderBytes + dump.size());
  PutWord(out, kByteCodeMagic);
  PutWord(out, EngineVersion());
  PutWord(out, static_cast<uint32_t>(dump.size()));
  out.insert(out.end(), tag.begin(), tag.end());
  out.insert(out.end(), dump.begin(), dump.end());
  return out;
}

std::span<const char> UnwrapByteCode(std::span<const char> stored) {
  if (stored.size() <= kByteCodeHeaderBytes) return {};
  std::span<const char> dump = stored.subspan(kByteCodeHeaderBytes);
  if (GetWord(stored, 0) != kByteCodeMagic || GetWord(stored, 4) != EngineVersion() ||
      GetWord(stored, 8) != dump.size()) {
    return {};
  }
  Tag tag{};
  if (!ComputeTag(dump, &tag) ||
      !SameBytesInConstantTime(tag, std::span(reinterpret_cast<const unsigned char*>(stored.data()) + 12, tag.size()))) {
    return {};
  }
  return dump;
}

void ForgetByteCodeKey() { State() = KeyState{}; }

}  // namespace tovrel
