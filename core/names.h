#pragma once
#include <QString>

// Names the screens show or look up, made from the files' names.
namespace tq {

// The user's name: the grade file's name as the folder lists it (as written when it is
// gone), up to its first "."; a name without a dot is shown whole.
QString userName(const QString& gradeFilePath);

// The picture a question shows: a question "%name" whose name is a file in the program
// folder's "tqpic" folder. "" for any other question, and for a name that would reach
// outside tqpic, since the names come from data files.
QString picturePath(const QString& questionText);

} // namespace tq
