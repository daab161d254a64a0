// Shows the crash notice for a process that has just crashed. It runs as a
// process of its own, so the crashed one never waits on a window.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromUtf8(argv[1])
                                  : QStringLiteral("ths process crash!please wait senconds");
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.exec();
    return 0;
}
