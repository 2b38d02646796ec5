// The engine-neutral half of the registry: registration in order and the
// `app` class. The parts that touch the engine live in script/engine.cpp.
#include "script/host_registry.h"

namespace tovrel {
namespace {

// app.SetData(text): accepted for the applications that call it; it has no effect.
void AppSetData(HostCall&) {}

constexpr HostMethod kAppMethods[] = {
    {"SetData", AppSetData, 1, 1, "nothing (no effect)"},
};

}  // namespace

const HostTable& AppClassTable() {
  static constexpr HostTable table{"app", HostObjectKind::kClass, kAppMethods};
  return table;
}

int RegisterHostTables(std::span<const HostTable* const> tables) {
  for (const HostTable* table : tables) {
    if (table == nullptr) return 1;
    int status = table->kind == HostObjectKind::kSingleton ? RegisterHostObject(*table)
                                                           : RegisterHostClass(*table);
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace tovrel
