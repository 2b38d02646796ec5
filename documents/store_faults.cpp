#include "documents/store_faults.h"

namespace tovrel {
namespace {

struct FaultState {
  int failAt = 0;
  int count = 0;
  StoreOperation faulted = StoreOperation::kNone;
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

}  // namespace

void SetStoreFaultAt(int operation) { Faults() = FaultState{operation, 0, StoreOperation::kNone}; }

int StoreOperationCount() { return Faults().count; }

StoreOperation StoreFaultedOperation() { return Faults().faulted; }

bool StoreOperationFails(StoreOperation operation) {
  FaultState& state = Faults();
  ++state.count;
  if (state.failAt == 0 || state.count != state.failAt) return false;
  state.faulted = operation;
  return true;
}

}  // namespace tovrel
