#include "screens/forms.h"
#include "core/drillsession.h"
#include "core/settings.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/startup/form1.h"
#include "screens/tell.h"

namespace tq {

void resetRunState()
{
    resetSettings();
    currentDrill() = DrillSession{};
    tell::forget();
    Form1& selection = form1();
    selection.loadCount = 0;
    selection.pendingGradeFilePath.clear();
    Form2& drill = form2();
    drill.resumeRequested = false;
    drill.hoverAnswer = 0;
    drill.hoverNumber = 0;
    drill.questionHeight = 0;
    Form4& editor = form4();
    editor.questionCount = 0;
    editor.currentQuestion = 0;
    editor.questionHeight = 0;
    editor.answerHeight = 0;
    editor.fitToPicture = 0;
    editor.namingNewFile = false;
}

} // namespace tq
