#pragma once
#include <QString>
#include <functional>

// Message boxes go through here so that tests can answer them and read what was shown.
namespace platform {

enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbYesNo = 4,
    vbCritical = 16,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgBoxResult : int { vbOK = 1, vbYes = 6, vbNo = 7 };

// An empty title shows the program's title.
int msgbox(const QString& text, int style = vbOKOnly, const QString& title = QString());

struct MsgBoxCall {
    QString text;
    int style;
    QString title;
};
using MsgBoxHandler = std::function<int(const MsgBoxCall&)>;
void setMsgBoxHandler(MsgBoxHandler handler);

// The system beep.
void beep();
void setBeepHandler(std::function<void()> handler);

} // namespace platform
