/*
 * Counts the store's file operations and makes one chosen by its number fail: after
 * SetStoreFaultAt(3), StoreOperationFails answers false twice, true on the third call, and false
 * from then on.
 */
#include "documents/store_faults.h"

#include "documents/documents_state.h"

namespace tovrel {
namespace {

StoreFaultState& Faults() { return DocumentsPart().faults; }

}  // namespace

void SetStoreFaultAt(int operation) { Faults() = StoreFaultState{operation, 0, StoreOperation::kNone}; }

int StoreOperationCount() { return Faults().count; }

StoreOperation StoreFaultedOperation() { return Faults().faulted; }

bool StoreOperationFails(StoreOperation operation) {
  StoreFaultState& state = Faults();
  ++state.count;
  if (state.failAt == 0 || state.count != state.failAt) return false;
  state.faulted = operation;
  return true;
}

}  // namespace tovrel
