// The yardstick of the start-up benchmark: an empty Qt Widgets window of the same size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(825, 655);
    window.show();
    return app.exec();
}
