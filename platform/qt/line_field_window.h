// One-line EDIT that stays quick with megabytes of text.
//
// The toolkit's line edit lays out its whole text at every change (about a
// second per megabyte, at every key). This field gives it only a stretch of a
// few thousand characters around the cursor and keeps the rest beside it; the
// stretch moves when the cursor nears one of its edges. What reaches beyond
// the stretch (select-all, Home and End, a selection whose far end lies
// outside it, and what replaces or copies such a selection) is done on the
// whole text. Short texts never leave the line edit, which behaves and looks
// as it always did.
#pragma once

#include <QLineEdit>

#include <optional>

namespace tovrel::platform {

class LineFieldWindow : public QLineEdit {
 public:
  // Characters the line edit holds of a longer text.
  static constexpr qsizetype kStretchLength = 4096;

  // stretchLength is for tests that move the stretch often.
  explicit LineFieldWindow(QWidget* parent, qsizetype stretchLength = kStretchLength);

  // The whole text.
  QString Text() const;
  qsizetype Length() const { return before_.size() + text().size() + after_.size(); }
  // Replaces the whole text; the cursor goes to its end, as the line edit's own setText does.
  void SetText(const QString& text);
  // The cursor and the other end of the selection, in the whole text.
  qsizetype Cursor() const { return before_.size() + cursorPosition(); }
  qsizetype Anchor() const;
  // Selects from anchor to cursor (clamped to the text); equal ends only place the cursor.
  void Select(qsizetype anchor, qsizetype cursor);
  void SelectAll() { Select(0, Length()); }
  // Replaces the selection (or inserts at the cursor) and puts the cursor after the text.
  void ReplaceSelection(const QString& text);
  // Where the line edit's stretch begins in the whole text.
  qsizetype StretchStart() const { return before_.size(); }
  // True while the line edit is handed a new stretch: what it reports about
  // its own text then describes no change of the whole text.
  bool Placing() const { return placing_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool Stretched() const { return !before_.isEmpty() || !after_.isEmpty(); }
  // True while the selection's far end lies outside the stretch.
  bool FarAnchorHolds() const;
  // Keys whose effect reaches beyond the stretch; true when handled.
  bool HandleWholeTextKey(QKeyEvent* event);
  // Copies the whole selection (not for password fields, as the line edit).
  void CopySelection();
  // Gives the line edit the stretch of whole around cursor, with the selection.
  void Place(const QString& whole, qsizetype anchor, qsizetype cursor);
  // After the line edit changed by itself: moves the stretch when the cursor nears its edges.
  void Settle();

  const qsizetype stretchLength_;
  // A cursor this close to an edge of the stretch, with text beyond it, moves the stretch.
  const qsizetype stretchMargin_;
  QString before_;
  QString after_;
  // The anchor in the whole text while it lies outside the stretch.
  std::optional<qsizetype> farAnchor_;
  bool placing_ = false;
};

}  // namespace tovrel::platform
