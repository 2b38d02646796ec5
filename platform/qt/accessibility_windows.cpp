// The accessibility factory, the plain windows' interfaces (labels, panels,
// borders, links, pictures, the status strip, message boxes), the naming
// rule for fields and the filter of accessibility events.
#include <QAccessibleWidget>
#include <QComboBox>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/accessibility_info.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/accessibility_internal.h"
#include "platform/qt/custom_windows.h"
#include "platform/qt/image_window.h"
#include "platform/qt/line_field_window.h"
#include "platform/qt/link_window.h"
#include "platform/qt/qt_window_system.h"

namespace tovrel::platform {
namespace {

// Told by dynamic_cast, because these classes declare no Q_OBJECT, which qobject_cast needs.
bool IsContainer(const QWidget* widget) {
  return dynamic_cast<const PanelWindow*>(widget) != nullptr || dynamic_cast<const BorderWindow*>(widget) != nullptr;
}

// The windows that may take their name from a label before them. A combo box counts only when it
// has a window handle, so one that Qt makes for its own use is not named.
bool TakesLabel(const QWidget* widget) {
  if (dynamic_cast<const LineFieldWindow*>(widget) || dynamic_cast<const TextAreaWindow*>(widget)) return true;
  return qobject_cast<const QComboBox*>(widget) != nullptr && QtWindowSystem::HandleOf(widget) != nullptr;
}

// The outermost panel: the frame's windows all lie inside it.
QWidget* FrameRoot(QWidget* widget) {
  // The walk starts at the parent, so a panel is not its own root. Each panel met higher up
  // replaces the one found below it. With no panel above, the result is null, WindowOrder is empty
  // and no label pairs with any control.
  QWidget* root = nullptr;
  for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
    if (dynamic_cast<PanelWindow*>(up)) root = up;
  }
  return root;
}

// The shown controls below parent in window order (creation order, depth
// first); panels and borders hold controls but are none themselves.
void CollectControls(QWidget* parent, QWidget* root, std::vector<QWidget*>* order) {
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // Child dialogs and popups are skipped, as are widgets without a handle, such as the inner
    // parts Qt gives its own controls. isVisibleTo(root) asks whether the child would show once
    // root does, so the order is the same while the whole frame is still hidden.
    if (!child || child->isWindow() || !QtWindowSystem::HandleOf(child) || !child->isVisibleTo(root)) continue;
    if (IsContainer(child)) {
      CollectControls(child, root, order);
    } else {
      // The children of a control are not visited: it takes one place in the order whatever it is
      // built from, so a label stays directly before its field.
      order->push_back(child);
    }
  }
}

std::vector<QWidget*> WindowOrder(QWidget* member) {
  std::vector<QWidget*> order;
  if (QWidget* root = FrameRoot(member)) CollectControls(root, root, &order);
  return order;
}

QAccessibleInterface* InterfaceOf(QWidget* widget) {
  return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// TVRPanel: a pane; TVRBorder: a grouping named by its border's title.
class BorderAccessible : public QAccessibleWidget {
 public:
  explicit BorderAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
  QString text(QAccessible::Text t) const override {
    const auto& title = Accessibility().borderTitle;
    // Without the hook, or for any text but the name, the widget's own answer stands.
    if (t != QAccessible::Name || !title) return QAccessibleWidget::text(t);
    return FromCoreText(title(QtWindowSystem::HandleOf(widget())));
  }
};

// STATIC: static text named by its text; it labels the field after it.
class StaticAccessible : public QAccessibleWidget {
 public:
  explicit StaticAccessible(StaticWindow* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return WithoutMnemonics(static_cast<StaticWindow*>(widget())->Text());
    return QAccessibleWidget::text(t);
  }
  // The label's side of the pair that WithNamingLabel reports from the control's side. Both rest
  // on NamingLabel, so the two ends agree on who labels whom.
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if (match & QAccessible::Labelled) {
      if (QAccessibleInterface* control = InterfaceOf(LabelledControl(widget()))) {
        found.append({control, QAccessible::Labelled});
      }
    }
    return found;
  }
};

// TVRLink: a link named by its text; pressing it is a click.
class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkWindow* link) : QAccessibleWidget(link, QAccessible::Link) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return WithoutMnemonics(static_cast<LinkWindow*>(widget())->Text());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = true;
    return s;
  }
  // Replaces the base class's list, so pressing is the one action offered.
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction()) return;
    // The handle is kept rather than the widget, because the click runs later: IsWindow then tells
    // whether the link still exists before the event is raised for it.
    const WindowHandle self = QtWindowSystem::HandleOf(widget());
    RunActionLater(widget(), [self] {
      QtWindowSystem* system = QtWindows();
      if (!system || !system->IsWindow(self)) return;
      system->RunCallback([self] {
        if (Events().onCommand) Events().onCommand(self, kCommandClicked);
      });
    });
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// TVRImage: a picture named by its element (documents give pictures no other text).
class ImageAccessible : public QAccessibleWidget {
 public:
  explicit ImageAccessible(ImageWindow* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
  QString text(QAccessible::Text t) const override {
    const auto& name = Accessibility().elementName;
    if (t != QAccessible::Name || !name) return QAccessibleWidget::text(t);
    return FromCoreText(name(QtWindowSystem::HandleOf(widget())));
  }
};

// TVRStatusBar: the stored message, not the passing progress texts.
class StatusAccessible : public QAccessibleWidget {
 public:
  explicit StatusAccessible(StatusBarWindow* status) : QAccessibleWidget(status, QAccessible::StatusBar) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return WithoutMnemonics(static_cast<StatusBarWindow*>(widget())->Text());
    return QAccessibleWidget::text(t);
  }
};

// Error and information boxes: a dialog named by its caption, its message
// readable on the dialog itself.
class MessageBoxAccessible : public QAccessibleWidget {
 public:
  explicit MessageBoxAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::Dialog) {}
  QString text(QAccessible::Text t) const override {
    auto* box = static_cast<QMessageBox*>(widget());
    if (t == QAccessible::Name) return box->windowTitle();
    if (t == QAccessible::Description) return box->text();
    return QAccessibleWidget::text(t);
  }
};

// The class name is ignored: a class without Q_OBJECT reports the name of its Qt base, so a panel
// would look like a bare QWidget. The object's real type decides instead. The text and grid makers
// return null to pass a widget on to the next one.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return MakeListAccessible(object);
  if (auto* box = qobject_cast<QMessageBox*>(widget)) return new MessageBoxAccessible(box);
  if (auto* label = dynamic_cast<StaticWindow*>(widget)) return new StaticAccessible(label);
  if (auto* link = dynamic_cast<LinkWindow*>(widget)) return new LinkAccessible(link);
  if (auto* image = dynamic_cast<ImageWindow*>(widget)) return new ImageAccessible(image);
  if (auto* status = dynamic_cast<StatusBarWindow*>(widget)) return new StatusAccessible(status);
  if (dynamic_cast<BorderWindow*>(widget)) return new BorderAccessible(widget);
  if (dynamic_cast<PanelWindow*>(widget)) return new QAccessibleWidget(widget, QAccessible::Pane);
  if (QAccessibleInterface* text = MakeTextAccessible(widget)) return text;
  if (QAccessibleInterface* grid = MakeGridAccessible(widget)) return grid;
  return MakeListAccessible(object);
}

// --- The event filter -------------------------------------------------------
//
// A one-line field's line edit reports its own changes: offsets in its
// stretch, and the characters typed, also into a password field. Every such
// report passes here and leaves in terms of the whole text, a password's
// characters replaced by its mask.

QAccessible::UpdateHandler nextHandler = nullptr;
// True only while AnnounceWholeTextChange sends its events. Their offsets already count from the
// start of the whole text, so ForwardFieldEvent must neither shift them nor drop them while the
// field is placing its stretch.
bool announcingWholeText = false;

void FilterEvent(QAccessibleEvent* event);

// The single exit of the filter. The event is delivered before this returns, so callers may pass
// one that lives on their stack.
void Forward(QAccessibleEvent* event) {
  if (nextHandler) {
    nextHandler(event);
    return;
  }
  // Without a handler the event goes to the desktop's bridge.
  QAccessible::installUpdateHandler(nullptr);
  // updateAccessibility calls the installed handler when there is one. With FilterEvent still in
  // place it would come straight back here and never end, so the filter is taken out for this one
  // call and put back after it.
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(FilterEvent);
}

bool IsTextEvent(QAccessible::Event type) {
  switch (type) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::ValueChanged:
      return true;
    default:
      return false;
  }
}

// The mask is as long as the text, so offsets stay right: "abc" becomes three mask characters.
// NoEcho gives an empty string, which hides the length too. Every other mode is masked, including
// the one that shows characters while they are edited.
QString Mask(const LineFieldWindow* field, const QString& text) {
  switch (field->echoMode()) {
    case QLineEdit::Normal:
      return text;
    case QLineEdit::NoEcho:
      return QString();
    default:
      break;
  }
  const QChar mask(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
  return QString(text.size(), mask);
}

void ForwardFieldEvent(LineFieldWindow* field, QAccessibleEvent* event) {
  // Reports the line edit makes while the field is placing its stretch are dropped; only those of
  // the whole-text announcement pass then.
  if (!announcingWholeText && field->Placing()) return;
  QAccessibleInterface* iface = event->accessibleInterface();
  if (!iface) return;
  // What turns an offset in the stretch into one in the whole text: with the stretch starting at
  // 500, a caret at 3 is reported at 503.
  const int shift = announcingWholeText ? 0 : static_cast<int>(field->StretchStart());
  switch (event->type()) {
    case QAccessible::TextInserted: {
      auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
      QAccessibleTextInsertEvent out(iface, e->changePosition() + shift, Mask(field, e->textInserted()));
      return Forward(&out);
    }
    case QAccessible::TextRemoved: {
      auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
      QAccessibleTextRemoveEvent out(iface, e->changePosition() + shift, Mask(field, e->textRemoved()));
      return Forward(&out);
    }
    case QAccessible::TextUpdated: {
      auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
      QAccessibleTextUpdateEvent out(iface, e->changePosition() + shift, Mask(field, e->textRemoved()),
                                     Mask(field, e->textInserted()));
      return Forward(&out);
    }
    case QAccessible::TextCaretMoved: {
      auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
      QAccessibleTextCursorEvent out(iface, e->cursorPosition() + shift);
      return Forward(&out);
    }
    case QAccessible::TextSelectionChanged: {
      auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
      QAccessibleTextSelectionEvent out(iface, e->selectionStart() + shift, e->selectionEnd() + shift);
      // A selection can be made backwards, with the caret at its start, so the caret is carried
      // over instead of being left to follow from the selection's end.
      out.setCursorPosition(e->cursorPosition() + shift);
      return Forward(&out);
    }
    case QAccessible::ValueChanged: {
      // The value is read from the field, not from the event, since the line edit's own report
      // knows only its stretch.
      QAccessibleValueChangeEvent out(iface, Mask(field, field->Text()));
      return Forward(&out);
    }
    default:
      return Forward(event);
  }
}

// Only text events of the two field classes are rewritten. An object that is no widget makes both
// casts null, and its event goes on unchanged.
void FilterEvent(QAccessibleEvent* event) {
  if (IsTextEvent(event->type())) {
    if (auto* field = dynamic_cast<LineFieldWindow*>(qobject_cast<QWidget*>(event->object()))) {
      return ForwardFieldEvent(field, event);
    }
    if (auto* area = dynamic_cast<TextAreaWindow*>(qobject_cast<QWidget*>(event->object()))) {
      // The area's events are rewritten elsewhere but leave through the same exit, which is handed
      // over as a callback.
      return ForwardAreaEvent(area, event, Forward);
    }
  }
  Forward(event);
}

}  // namespace

// May be called again: the factory is installed once, while the filter is put back in front of
// whatever handler has been installed since.
void InstallAccessibility() {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)factoryInstalled;
  // Whatever handler was there before (a test's observer) gets what passes.
  QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(FilterEvent);
  // When the filter was already in place it must not become its own next handler, or Forward would
  // call it without end.
  if (current != FilterEvent) nextHandler = current;
}

// Only the window directly before the control can name it. In the order label, field A, field B,
// the label names A, and B gets null because A stands before it.
QWidget* NamingLabel(QWidget* control) {
  if (!control || !TakesLabel(control)) return nullptr;
  const std::vector<QWidget*> order = WindowOrder(control);
  auto it = std::find(order.begin(), order.end(), control);
  if (it == order.end() || it == order.begin()) return nullptr;
  auto* label = dynamic_cast<StaticWindow*>(*(it - 1));
  // A label whose text is empty once its markers are gone gives no name, so it counts as no label.
  return label && !WithoutMnemonics(label->Text()).isEmpty() ? label : nullptr;
}

// A name set on the control itself wins over the label. The control must not be null.
QString LabelledName(QWidget* control) {
  if (!control->accessibleName().isEmpty()) return control->accessibleName();
  auto* label = dynamic_cast<StaticWindow*>(NamingLabel(control));
  return label ? WithoutMnemonics(label->Text()) : QString();
}

// Adds to the relations already found and returns them all; match is a set of flags, so the label
// is looked up only when asked for.
Relations WithNamingLabel(QWidget* control, QAccessible::Relation match, Relations found) {
  if (match & QAccessible::Label) {
    if (QWidget* label = NamingLabel(control)) {
      if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label)) {
        found.append({iface, QAccessible::Label});
      }
    }
  }
  return found;
}

QWidget* LabelledControl(QWidget* label) {
  if (!dynamic_cast<StaticWindow*>(label)) return nullptr;
  const std::vector<QWidget*> order = WindowOrder(label);
  auto it = std::find(order.begin(), order.end(), label);
  if (it == order.end() || it + 1 == order.end()) return nullptr;
  // NamingLabel is asked back because the next window may be one that takes no label, such as a
  // button, or this label may have no text.
  return NamingLabel(*(it + 1)) == label ? *(it + 1) : nullptr;
}

// "&File" gives "File" and "Save && Exit" gives "Save & Exit": the character after a marker is
// copied as it is, even when it is another "&". A lone "&" at the end is dropped.
QString WithoutMnemonics(const QString& text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 == text.size()) break;
      ++i;
    }
    plain += text[i];
  }
  return plain;
}

// An observer behind the filter counts as a listener, so it gets events even when no assistive
// client is active.
bool AccessibilityListened() { return QAccessible::isActive() || nextHandler != nullptr; }

// Call it once the new text is stored, as the SetText methods do: a listener may ask for the name
// during the call.
void AnnounceNameChange(QWidget* widget) {
  if (!widget || !AccessibilityListened()) return;
  QAccessibleEvent event(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

// Reports a change of the whole text as one event from offset 0: an insertion when there was no
// text, a removal when none is left, otherwise an update. Equal texts send only the caret, which
// always goes last, when the text it points into has been reported.
void AnnounceWholeTextChange(LineFieldWindow* field, const QString& before, const QString& after, qsizetype cursor) {
  if (!field || !AccessibilityListened()) return;
  announcingWholeText = true;
  if (before != after) {
    if (before.isEmpty()) {
      QAccessibleTextInsertEvent event(field, 0, after);
      QAccessible::updateAccessibility(&event);
    } else if (after.isEmpty()) {
      QAccessibleTextRemoveEvent event(field, 0, before);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextUpdateEvent event(field, 0, before, after);
      QAccessible::updateAccessibility(&event);
    }
  }
  QAccessibleTextCursorEvent caret(field, static_cast<int>(cursor));
  QAccessible::updateAccessibility(&caret);
  // The events above are delivered during their calls, so the flag can be cleared here; left set,
  // it would stop the shifting of the line edit's own reports.
  announcingWholeText = false;
}

// The action runs from the event loop, after the client's request has returned, so one that opens
// a modal dialog does not hold the client up. With target as the timer's context, the action is
// dropped if target is destroyed first.
void RunActionLater(QObject* target, std::function<void()> action) {
  if (target) QTimer::singleShot(0, target, std::move(action));
}

}  // namespace tovrel::platform
