// Fault injection for the store's file operations, so that tests can make any
// single step of a save fail and check what is left on disk.
#pragma once

namespace tovrel {

enum class StoreOperation { kNone, kOpen, kWrite, kSync, kClose, kRename, kSyncDirectory };

// Makes the operation-th file operation from now on fail (1-based); 0 stops
// injecting. Resets the operation count.
void SetStoreFaultAt(int operation);
// File operations made since the last SetStoreFaultAt.
int StoreOperationCount();
// The operation that was made to fail since the last SetStoreFaultAt, or kNone.
StoreOperation StoreFaultedOperation();

// True when the next operation of the given kind must fail; counts it.
bool StoreOperationFails(StoreOperation operation);

}  // namespace tovrel
