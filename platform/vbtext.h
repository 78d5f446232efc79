#pragma once
#include <QString>
#include <QStringView>
#include <optional>

// Number texts in the shapes the program's files use.
namespace platform {

// " 10" / "-3": a leading space stands where a plus sign would be.
QString signSpaced(qint64 n);
// " 10 ": the settings file's print format, sign space in front and one space behind.
QString printFormat(qint64 n);

// Reads the number at the start of a text as a decimal parser does: blanks are
// skipped, digits are taken up to the first character that cannot continue the
// number, no digits give 0. Clamped to the int range, rounded half to even.
int leadingNumber(QStringView text);

// Converts a whole value text (spaces around it ignored); nothing when it is not a number
// or does not fit.
std::optional<qint64> wholeNumber(QStringView text);

// The name of a path's last component up to, not including, its first ".".
QString nameBeforeFirstDot(const QString& fileName);
// Last path component (either separator).
QString lastComponent(const QString& path);

} // namespace platform
