#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Start-up steps and the log-in window are added layer by layer.
    return 0;
}
