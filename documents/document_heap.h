// Node blocks of the document heap, for the tree and the reader only.
//
// Every document owns an arena: its nodes are carved from the arena's
// chunks, single nodes go back to the arena's free lists, and removing the
// document gives the whole arena back at once. Nodes made outside any
// document (AllocateNode) live in one shared detached arena.
#pragma once

#include <cstddef>
#include <cstdint>

#include "documents/dom_tree.h"

namespace tovrel {

struct NodeArena;

enum class ZeroFill { kWhole, kFixedPart };

// The bytes a node counts against the ceiling: the device's 40-byte fixed
// part, the name, the value capacity and one spare byte after a text value.
size_t DeviceNodeBytes(uint32_t nameLength, ValueType valueType, uint32_t valueCapacity);

// A new empty arena for a document; null when no memory is left.
NodeArena* CreateNodeArena();
// The arena of nodes that belong to no document.
NodeArena* DetachedNodeArena();
// The arena a block was carved from.
NodeArena* ArenaOf(const DomNode* node);
// Gives back every block of the arena and the arena itself.
void ReleaseNodeArena(NodeArena* arena);

// A block from the arena with nameLength, valueType and valueCapacity set and
// the rest of the fixed part zero; kFixedPart leaves the name and value bytes
// for the caller to fill (the spare byte after a text value is zero either
// way). Over the ceiling, or without memory, shows "Out of memory" and
// returns null.
DomNode* AllocateNodeBlock(NodeArena* arena, uint32_t nameLength, ValueType valueType, uint32_t valueCapacity,
                           ZeroFill zeroFill);

// Gives one block back to its arena; its links are not looked at.
void ReleaseNodeBlock(DomNode* node);

// Gives every block of every arena back and resets the accounting.
void ReleaseAllNodeBlocks();

}  // namespace tovrel
