// The floor of the start-up benchmark: a minimal Qt program that shows a
// 352 x 496 window with ten child widgets, paints it, says so on its standard
// output and exits.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(352, 496);
  for (int i = 0; i < 10; ++i) {
    QWidget* child = nullptr;
    switch (i % 3) {
      case 0: child = new QLabel(QStringLiteral("Label %1").arg(i), &window); break;
      case 1: child = new QPushButton(QStringLiteral("Button %1").arg(i), &window); break;
      default: child = new QLineEdit(QStringLiteral("Field %1").arg(i), &window); break;
    }
    child->setGeometry(55, 80 + i * 26, 240, 22);
  }
  window.show();
  QCoreApplication::processEvents();
  window.repaint();
  std::puts("shown");
  std::fflush(stdout);
  return 0;
}
