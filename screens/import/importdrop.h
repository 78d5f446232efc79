#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace tq {

// Lets a window take files dropped from the desktop's file manager: the kinds the
// import reads (CSV, TSV, TXT, KVTML, APKG). Drops over the window's child controls
// reach it too, since they take no drops of their own.
class ImportDrop : public QObject {
    Q_OBJECT
public:
    ImportDrop(QWidget* window, std::function<void(const QString&)> dropped);

    static bool isImportable(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> dropped_;
};

} // namespace tq
