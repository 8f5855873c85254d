// A window with text of known words for the accessibility tests: a label, an entry, a password
// field (focused), a multi-line text and a button. With "--rows N" it also shows N more labels,
// for measuring reads of a larger tree.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QApplication app(argc, argv);
  int rows = 0;
  const QStringList args = app.arguments();
  if (const auto i = args.indexOf(QStringLiteral("--rows")); i >= 0 && i + 1 < args.size())
    rows = args[i + 1].toInt();

  QWidget window;
  window.setWindowTitle(QStringLiteral("Context test window"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Invoice number 4711")));
  auto* entry = new QLineEdit(QStringLiteral("alpha entry text"));
  layout->addWidget(entry);
  auto* password = new QLineEdit(QStringLiteral("hunter2secret"));
  password->setEchoMode(QLineEdit::Password);
  layout->addWidget(password);
  auto* text = new QTextEdit;
  text->setPlainText(QStringLiteral("quartz meadow lantern\nviolet harbor engine\nsilver canyon"));
  text->setMinimumHeight(120);
  layout->addWidget(text);
  layout->addWidget(new QPushButton(QStringLiteral("Submit order")));
  for (int i = 0; i < rows; ++i)
    layout->addWidget(new QLabel(QStringLiteral("Row %1 of the benchmark").arg(i)));
  window.setGeometry(100, 100, 600, rows > 0 ? 1000 : 500);
  window.show();
  window.activateWindow();
  password->setFocus();
  return app.exec();
}
