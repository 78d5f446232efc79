#pragma once

// Every screen of the program is one form object that lives for the whole run.
namespace tq {

class Form1;
class Form2;
class Form3;
class Form4;
class Form5;
class Form6;
class Form10;

Form1& form1(); // data selection, the hub
Form2& form2(); // drill
Form3& form3(); // settings
Form4& form4(); // data editor
Form5& form5(); // grade report
Form6& form6(); // about
Form10& form10(); // name registration

// The end of the session (a signal from outside): every loaded form is closed as its close
// box would close it, those opened over others first, and the program ends. Nobody is
// there to answer a message box then.
void closeEveryFormAndEnd();

// Everything a run remembers, as at program start: the settings, the drill, the screens'
// own state and what has been told once. Tests start each case from here.
void resetRunState();

} // namespace tq
