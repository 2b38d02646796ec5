// What a user does to the shown frame, made as the user's own events:
// clicks, keys, typing, picks and scrolls, sent to the controls' windows.
#pragma once

#include <optional>
#include <string>

#include "shell/actions_file.h"
#include "shell/control_inspection.h"
#include "shell/runner_failure.h"

namespace tovrel::headless {

void Click(const Control& control);
void ClickCell(const Control& control, const Action& action, std::optional<Failure>* failure);
void Scroll(const Control& control, ScrollName scroll, std::optional<Failure>* failure);
void Type(const Control& control, const std::string& text, std::optional<Failure>* failure);
void Key(const Control& control, const Action& action);
void Choose(const Control& control, int index, std::optional<Failure>* failure);
void Date(const Control& control, const std::string& answer, std::optional<Failure>* failure);

}  // namespace tovrel::headless
