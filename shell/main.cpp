// Program entry: starts the workbench.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("VELTRA  for  Windows");
    window.showMaximized();
    return app.exec();
}
