// The reader's mutable state, one part per layer.
//
// Each layer keeps what it changes while the reader runs in one struct of its
// own (platform::PlatformState, DocumentsState, ScriptState, ...). The Reader
// (shell/reader.h) owns one of each: it binds them as it is made, lowest
// layer first, and unbinds them in the reverse order as it goes. A layer
// reaches its part through ReaderPart<ItsState>() alone. The part is there
// exactly while a Reader lives; asking for it when none does (a tool or a
// test that made no Reader, or code run after the Reader has gone) stops the
// program with a line naming the part, rather than handing out state that
// belongs to nobody.
#pragma once

namespace tovrel::platform {

// Prints "tovrel: the PART state was used while no Reader holds it" and aborts.
[[noreturn]] void NoReaderPart(const char* part);
// Prints that a second PART state was made while one is bound, and aborts.
[[noreturn]] void ReaderPartTwice(const char* part);

namespace reader_detail {
template <class Part>
inline Part* bound = nullptr;
}  // namespace reader_detail

// The bound part of type Part; stops the program when no Reader holds one.
template <class Part>
inline Part& ReaderPart() {
  Part* part = reader_detail::bound<Part>;
  if (part == nullptr) [[unlikely]] NoReaderPart(Part::kPartName);
  return *part;
}

// True while a part of type Part is bound.
template <class Part>
inline bool HasReaderPart() {
  return reader_detail::bound<Part> != nullptr;
}

// Holds one Part and binds it for its own lifetime; one of a type at a time.
// The part is unbound before it is destroyed, so that code its destructor
// runs cannot reach it half taken apart.
template <class Part>
class OwnedReaderPart {
 public:
  OwnedReaderPart() {
    if (reader_detail::bound<Part> != nullptr) ReaderPartTwice(Part::kPartName);
    reader_detail::bound<Part> = &part_;
  }
  ~OwnedReaderPart() { reader_detail::bound<Part> = nullptr; }
  OwnedReaderPart(const OwnedReaderPart&) = delete;
  OwnedReaderPart& operator=(const OwnedReaderPart&) = delete;

  Part& operator*() { return part_; }
  Part* operator->() { return &part_; }

 private:
  Part part_;
};

}  // namespace tovrel::platform
