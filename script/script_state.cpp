#include "script/script_state.h"

#include "script/engine_internal.h"

namespace tovrel {

ScriptState::ScriptState() : engine(std::make_unique<engine_internal::EngineState>()) {}

// The Reader stops the engine before its script part goes, so no heap is open here.
ScriptState::~ScriptState() = default;

}  // namespace tovrel
