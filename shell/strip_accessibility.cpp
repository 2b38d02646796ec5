/*
 * Describes the title and menu strips to Qt's accessibility layer. StripFactory picks an interface
 * by the window's class; the menu strip then makes one MenuWordAccessible for each word of
 * MenuStripWords, although the words are not widgets themselves. Actions on the strip or on a word
 * all end in OpenPopupLater, so they open the same pop-up.
 */
#include "shell/strip_accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>

#include "platform/qt/accessibility.h"
#include "platform/qt/accessibility_internal.h"
#include "shell/shell_windows.h"

namespace tovrel {
namespace {

// Hands the opening to RunActionLater instead of opening the pop-up inside the accessibility call.
// The lambda captures nothing, so it holds no pointer to the strip.
void OpenPopupLater(QWidget* strip) {
  platform::RunActionLater(strip, [] { OpenMenuStripPopup(); });
}

class TitleAccessible : public QAccessibleWidget {
 public:
  explicit TitleAccessible(QWidget* strip) : QAccessibleWidget(strip, QAccessible::TitleBar) {}
  QString text(QAccessible::Text t) const override {
    // The strip holds the title with "&" doubled, as it draws it.
    if (t == QAccessible::Name) return platform::WithoutMnemonics(widget()->windowTitle());
    return QAccessibleWidget::text(t);
  }
};

// A word can outlive its strip: the QPointer turns null when the strip is destroyed, and isValid,
// window, rect and state test it for that reason.
class MenuWordAccessible : public platform::LeafAccessible, public QAccessibleActionInterface {
 public:
  MenuWordAccessible(QWidget* strip, int index) : strip_(strip), index_(index) {}
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast is needed because the action interface is a second base class, at a different
    // address from the object's first base.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  bool isValid() const override { return strip_ != nullptr; }
  QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(strip_.data()); }
  QString text(QAccessible::Text t) const override {
    const QStringList words = MenuStripWords();
    // The words are read afresh on each call, so the index is checked against the present list.
    return t == QAccessible::Name && index_ < words.size() ? words[index_] : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!strip_) return QRect();
    // Each word's share of the strip, left to right.
    const int count = static_cast<int>(MenuStripWords().size());
    // Three words on a strip 240 pixels wide get 80 each, the second starting at x = 80. The lower
    // bound of 1 avoids dividing by zero when there are no words.
    const int width = strip_->width() / std::max(1, count);
    return QRect(strip_->mapToGlobal(QPoint(index_ * width, 0)), QSize(width, strip_->height()));
  }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.hasPopup = true;
    s.invisible = !strip_ || !strip_->isVisible();
    return s;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) OpenPopupLater(strip_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("F10")}; }

 private:
  QPointer<QWidget> strip_;
  int index_;
};

class MenuStripAccessible : public QAccessibleWidget {
 public:
  explicit MenuStripAccessible(QWidget* strip) : QAccessibleWidget(strip, QAccessible::MenuBar) {}
  int childCount() const override { return static_cast<int>(MenuStripWords().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    QWidget* strip = widget();
    return words_.Get(index, [strip, index] { return new MenuWordAccessible(strip, index); });
  }
  int indexOfChild(const QAccessibleInterface* child) const override { return platform::IndexOfChildByWalk(*this, child); }
  QAccessibleInterface* childAt(int x, int y) const override { return platform::ChildAtByWalk(*this, x, y); }
  QStringList actionNames() const override { return {showMenuAction()}; }
  void doAction(const QString& name) override {
    if (name == showMenuAction()) OpenPopupLater(widget());
  }
  QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("F10")}; }

 private:
  mutable platform::ChildInterfaces<int> words_;
};

QAccessibleInterface* StripFactory(const QString&, QObject* object) {
  if (auto* title = dynamic_cast<TitleStripWindow*>(object)) return new TitleAccessible(title);
  if (auto* menu = dynamic_cast<MenuStripWindow*>(object)) return new MenuStripAccessible(menu);
  // Null lets Qt ask the other installed factories about this object.
  return nullptr;
}

}  // namespace

void InstallShellAccessibility() {
  platform::InstallAccessibility();
  // The static initialiser runs once, so repeated calls do not register the factory again. Qt asks
  // the latest factory first, so StripFactory precedes those installed before it.
  static const bool installed = [] {
    QAccessible::installFactory(StripFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace tovrel
