// What a screen reader learns of the reader's windows, through Qt's
// accessibility interfaces (and from there the desktop's accessibility bus).
//
// Every window class of our own gets an interface: labels are static texts,
// panels panes, border windows groupings named by their border's title,
// links links with a press action, pictures images named by their element,
// the status strip a status bar, tables tables of cells with headings and
// the highlighted row as selected. Text fields, text areas and drop-down
// lists are named by the label before them in the frame's window order and
// expose their whole text; password fields never expose their characters.
#pragma once

#include <QString>
#include <QWidget>

namespace tovrel::platform {

class LineFieldWindow;

// Installs the interfaces and the filter of accessibility events. Once per
// process is enough; calling it again changes nothing.
void InstallAccessibility();
// True while something listens to accessibility events: the desktop's bridge
// or an observer installed before InstallAccessibility.
bool AccessibilityListened();

// The label that names a text field, text area or drop-down list: the
// window right before it in its frame's window order when that is a shown
// label; null otherwise.
QWidget* NamingLabel(QWidget* control);
// The control that a label names; null when it names none.
QWidget* LabelledControl(QWidget* label);

// A window's text without its "&" markers ("&&" is one "&").
QString WithoutMnemonics(const QString& text);

// Tells a screen reader that what names the widget changed (label, link,
// status strip texts).
void AnnounceNameChange(QWidget* widget);
// Tells a screen reader what a grid window's highlighted row and scrolling
// are now, when they changed since it was last told.
void AnnounceGridChange(QWidget* grid);
// A one-line field's whole text went from before to after (the cursor at
// cursor), however much of it the line edit holds.
void AnnounceWholeTextChange(LineFieldWindow* field, const QString& before, const QString& after, qsizetype cursor);

}  // namespace tovrel::platform
