/*
 * Builds the Japanese errors for a library that will not load or lacks a symbol.
 */
#include "platform/sharedlibrary.h"

namespace platform {

bool SharedLibrary::open(QString& error)
{
    if (library_.isLoaded() || library_.load())
        return true;
    error = QStringLiteral("ライブラリー %1 を読み込めません（%2）。").arg(library_.fileName(), library_.errorString());
    return false;
}

// Always false, so bind can return `function || missing(...)` in one expression.
bool SharedLibrary::missing(const char* name, QString& error) const
{
    error = QStringLiteral("ライブラリー %1 に %2 がありません。版が合っていません。")
                .arg(library_.fileName(), QString::fromLatin1(name));
    return false;
}

} // namespace platform
