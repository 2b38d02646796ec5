// Each subsystem adds one line X(<Getter>) at its place when its object
// lands; the order is the registration order (kHostRegistrationOrder).
// The getters are declared here from the list itself, so a line is all it takes.
#include "shell/host_catalog.h"

#define TOVREL_HOST_TABLES(X) \
  X(PreferenceObjectTable)    \
  X(SysObjectTable)           \
  X(RpcObjectTable)           \
  X(HttpObjectTable)          \
  X(SerObjectTable)           \
  X(SymbolObjectTable)        \
  X(TvrFileObjectTable)       \
  X(AppClassTable)            \
  X(FrameClassTable)          \
  X(TextFieldClassTable)      \
  X(TextAreaClassTable)       \
  X(TextPaneClassTable)       \
  X(PasswordFieldClassTable)  \
  X(LabelClassTable)          \
  X(ButtonClassTable)         \
  X(ComboBoxClassTable)       \
  X(CheckBoxClassTable)       \
  X(TableClassTable)          \
  X(PanelClassTable)          \
  X(HyperlinkClassTable)      \
  X(ImageClassTable)

namespace tovrel {

#define TOVREL_DECLARE_TABLE(getter) const HostTable& getter();
TOVREL_HOST_TABLES(TOVREL_DECLARE_TABLE)
#undef TOVREL_DECLARE_TABLE

std::span<const HostTable* const> HostCatalog() {
#define TOVREL_TABLE_ADDRESS(getter) &getter(),
  static const HostTable* const tables[] = {TOVREL_HOST_TABLES(TOVREL_TABLE_ADDRESS)};
#undef TOVREL_TABLE_ADDRESS
  return tables;
}

}  // namespace tovrel
