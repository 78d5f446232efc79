#include "core/names.h"
#include "platform/filesys.h"
#include "platform/program.h"
#include "platform/vbtext.h"

namespace tq {

QString userName(const QString& gradeFilePath)
{
    return platform::nameBeforeFirstDot(platform::nameOnDisk(gradeFilePath));
}

QString picturePath(const QString& questionText)
{
    if (!questionText.startsWith(u'%'))
        return {};
    const QString name = questionText.mid(1);
    if (!platform::fileNameProblem(name, QString()).isEmpty())
        return {};
    // Data files made on the desktop name their pictures without regard to case.
    const QString folder = platform::programPath(QStringLiteral("tqpic"));
    const QString path = folder + platform::separator() + platform::findInFolder(folder, name);
    return platform::fileexists(path) ? path : QString();
}

} // namespace tq
