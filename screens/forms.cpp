/*
 * Holds two run-wide operations over the screen objects: putting each value listed here back to
 * its start state, and closing the loaded forms before the program ends.
 */
#include "screens/forms.h"
#include "core/drillsession.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "screens/drill/form2.h"
#include "screens/editor/form4.h"
#include "screens/report/form5.h"
#include "screens/settings/form3.h"
#include "screens/startup/form1.h"
#include "screens/startup/form10.h"
#include "screens/startup/form6.h"
#include "screens/tell.h"
#include <initializer_list>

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
    // The editor's file position, drill heights and naming flag go back to zero; its boxes and the
    // record it shows are left as they are.
    Form4& editor = form4();
    editor.questionCount = 0;
    editor.currentQuestion = 0;
    editor.questionHeight = 0;
    editor.answerHeight = 0;
    editor.fitToPicture = 0;
    editor.namingNewFile = false;
}

void closeEveryFormAndEnd()
{
    // A message box now would wait for nobody: each takes its default answer (stderr).
    platform::setMsgBoxHandler({});
    // Forms opened over others come first and the selection hub last, so each form is closed
    // before the one it was opened over; forms not loaded are skipped.
    for (vb::Form* f :
         std::initializer_list<vb::Form*>{&form3(), &form5(), &form6(), &form10(), &form4(), &form2(), &form1()})
        if (f->isLoaded())
            f->close();
    platform::endProgram();
}

} // namespace tq
