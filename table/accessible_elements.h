// The core's answers to the toolkit's accessibility interfaces: element
// names, border titles, and the rows, columns, headings and cells of tables
// (platform/accessibility_info.h). Reading them changes nothing stored.
#pragma once

namespace tovrel {

void InstallAccessibleElements();
void RemoveAccessibleElements();

}  // namespace tovrel
