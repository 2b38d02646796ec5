// Node blocks of the document heap, for the tree and the reader only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "documents/dom_tree.h"

namespace tovrel {

enum class ZeroFill { kWhole, kFixedPart };

// The bytes a node counts against the ceiling: the device's 40-byte fixed
// part, the name, the value capacity and one spare byte after a text value.
size_t DeviceNodeBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity);

// A block with nameLength, valueType and valueCapacity set and the rest of the
// fixed part zero; kFixedPart leaves the name and value bytes for the caller
// to fill (the spare byte after a text value is zero either way). On
// exhaustion shows "Out of memory" and returns null.
DomNode* AllocateNodeBlock(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity,
                           ZeroFill zeroFill);

// Gives one block back; its links are not looked at.
void ReleaseNodeBlock(DomNode* node);

// Gives every block back at once and resets the accounting.
void ReleaseAllNodeBlocks();

}  // namespace tovrel
