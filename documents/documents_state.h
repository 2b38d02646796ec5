// What the documents layer holds while the reader runs: the open documents
// and their node heap, the store's folder and screen size, the store writes
// held back at start and the store's fault injection. One part of the Reader.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "documents/document_heap.h"
#include "documents/forward.h"
#include "documents/store_faults.h"
#include "platform/reader_part.h"

namespace tovrel {

// The open documents, in the order they were made (documents/dom_tree.cpp).
struct DocumentList {
  DomNode* first = nullptr;
  DomNode* last = nullptr;
  int count = 0;
};

// The screen size written into store headers (documents/store_format.cpp).
struct StoreScreenSize {
  int width = 0;
  int height = 0;
};

// Which file operation is made to fail (documents/store_faults.cpp).
struct StoreFaultState {
  int failAt = 0;
  int count = 0;
  StoreOperation faulted = StoreOperation::kNone;
};

// One held write: the bytes of a file, or a write of its own (write set)
// (documents/held_writes.cpp).
struct HeldWrite {
  std::string path;
  std::string bytes;
  std::function<bool()> write;
};

// The store writes held back while the reader starts.
struct HeldState {
  bool holding = false;
  std::vector<HeldWrite> writes;
};

struct DocumentsState {
  static constexpr const char* kPartName = "documents";

  // The node heap, bound on its own for the allocation paths that read it
  // inline; made first and gone last of this part.
  platform::OwnedReaderPart<DocumentHeapState> heap;
  DocumentList documents;
  std::string reserveName;  // the document the heap keeps its reserve for
  std::string storeDirectory = "cache";
  StoreScreenSize screenSize;
  StoreFaultState faults;
  HeldState held;
};

inline DocumentsState& DocumentsPart() { return platform::ReaderPart<DocumentsState>(); }

}  // namespace tovrel
