/*
 * Watches drag-and-drop events on one window and accepts only a drag that carries exactly one
 * local file with an importable suffix, then passes that file's path to the callback given at
 * construction. The same importablePath test decides both the drag feedback and the drop itself,
 * so a file the cursor shows as accepted is also the one that gets imported.
 */
#include "screens/import/importdrop.h"
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tq {

namespace {

// The one local file of a drag that the import can read; "" otherwise.
QString importablePath(const QMimeData* mime)
{
    // A drag of several files, or of none, is refused outright, so a multi-file drop never starts
    // an import.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return ImportDrop::isImportable(path) ? path : QString();
}

} // namespace

ImportDrop::ImportDrop(QWidget* window, std::function<void(const QString&)> dropped)
    : QObject(window), dropped_(std::move(dropped))
{
    // Parenting to the window ties this filter's lifetime to the window it watches.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool ImportDrop::isImportable(const QString& path)
{
    static const QStringList kinds = {"csv", "tsv", "tab", "txt", "kvtml", "apkg"};
    const QFileInfo info(path);
    // The suffix is lowercased first, so "Deck.APKG" passes; a name without a suffix, or a folder,
    // never does.
    return info.isFile() && kinds.contains(info.suffix().toLower());
}

bool ImportDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        if (importablePath(e->mimeData()).isEmpty())
            e->ignore();
        else
            e->acceptProposedAction();
        // Enter and move events are consumed whether accepted or ignored, so the window's own drag
        // handlers never see them.
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QString path = importablePath(e->mimeData());
        if (path.isEmpty())
            return QObject::eventFilter(watched, event);
        e->acceptProposedAction();
        dropped_(path);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tq
