// The floor of the start-up measurement: a bare Qt Widgets window with four labels, as
// many as the drill's question and answers, with nothing read from disk.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("startup-floor"));
    auto* layout = new QVBoxLayout(&window);
    for (const QString& text :
         {QStringLiteral("問題"), QStringLiteral("答え１"), QStringLiteral("答え２"), QStringLiteral("答え３")})
        layout->addWidget(new QLabel(text));
    window.show();
    return app.exec();
}
