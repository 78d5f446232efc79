/*
 * Exercises the vb form layer: the order of a form's events, its geometry, its controls and its
 * handling of mouse and keyboard input, along with a few desktop helpers. Probe is a form that
 * appends the name of each event it receives to its events list, and the optional hooks let a test
 * act from inside Load, Activate or QueryUnload. Each test builds its forms inside a Sandbox,
 * drives them with the support helpers (settle, key, clicks, wheel) and compares the recorded
 * event names with the expected order. Before a comparison, events is cleared so that only the
 * action under test appears.
 */
#include "platform/desktop.h"
#include "platform/program.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "support/sandbox.h"
#include "support/ui.h"
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QtTest>

using namespace tqtest;
using vb::Form;

namespace {

// A form that writes down which of its events ran, in order.
class Probe : public vb::Form {
public:
    // The name given here becomes the window's object name, and designWindow reads it back as the
    // caption when the controls are created.
    explicit Probe(const QString& name) : vb::Form(name) {}
    // Names such as Load, KeyDown(49) or Label1_Click, in the order they were raised; the tests
    // compare the whole list, so order and count both matter.
    QStringList events;
    // Each hook runs after its event has been logged, so anything the hook causes, such as another
    // form's events or an unload, comes after that entry.
    std::function<void()> onLoad, onActivate, onQueryUnload;
    // Null until the form is loaded; createControls fills these pointers, and they stay set after
    // an unload.
    vb::Label* Label1 = nullptr;
    vb::TextBox* Text1 = nullptr;
    vb::ComboBox* Combo1 = nullptr;
    vb::CheckBox* Check1 = nullptr;
    vb::CommandButton* Command1 = nullptr;
    vb::FileListBox* File1 = nullptr;
    // When set, KeyDown clears a key code of 13 through its reference parameter; the key-preview
    // test then expects only KeyDown(13) and KeyUp(13) for Return.
    bool swallowEnter = false;

protected:
    void createControls() override
    {
        // The inner size given here is what Width and Height report once the frame size is added,
        // as outerSizeFromCodeRaisesResizeAtOnce checks: 4440 + kFrameWidth.
        designWindow(Border::Sizable, 4440, 3756, 0x00FFFF80, objectName());
        Label1 = new vb::Label(window(), QStringLiteral("Label1"), QStringLiteral("Label1"), 240, 120, 3972, 1116);
        Text1 = new vb::TextBox(window(), QStringLiteral("Text1"), 240, 1440, 3000, 372);
        Combo1 = new vb::ComboBox(window(), QStringLiteral("Combo1"), QStringLiteral("Combo1"), 240, 1900, 3000, 312);
        Check1 = new vb::CheckBox(window(), QStringLiteral("Check1"), QStringLiteral("check"), 240, 2300, 1800, 300);
        Command1 = new vb::CommandButton(window(), QStringLiteral("Command1"), QStringLiteral("OK"), 2400, 2300, 900,
                                         372, 0x00C0C0C0);
        File1 = new vb::FileListBox(window(), QStringLiteral("File1"), 3400, 1440, 960, 1000);
        // Two entries, so that setListIndex(1) and an arrow key each have a row to move to.
        Combo1->AddItem(QStringLiteral("a"));
        Combo1->AddItem(QStringLiteral("b"));
        // Every control event is logged as Control_Event, so a test can tell a control's click
        // from the form's own Click.
        connect(Text1, &vb::TextBox::change, this, [this] { events << QStringLiteral("Text1_Change"); });
        connect(Combo1, &vb::ComboBox::click, this, [this] { events << QStringLiteral("Combo1_Click"); });
        connect(Combo1, &vb::ComboBox::change, this, [this] { events << QStringLiteral("Combo1_Change"); });
        connect(Check1, &vb::CheckBox::click, this, [this] { events << QStringLiteral("Check1_Click"); });
        connect(Command1, &vb::CommandButton::clicked, this, [this] { events << QStringLiteral("Command1_Click"); });
        connect(File1, &vb::FileListBox::click, this, [this] { events << QStringLiteral("File1_Click"); });
        connect(File1, &vb::FileListBox::keyUp, this, [this] { events << QStringLiteral("File1_KeyUp"); });
        connect(Label1, &vb::Label::click, this, [this] { events << QStringLiteral("Label1_Click"); });
        connect(Label1, &vb::Label::dblClick, this, [this] { events << QStringLiteral("Label1_DblClick"); });
        // The label logs MouseUp but no MouseDown, which is why a label row of the mouse test
        // begins with Label1_MouseUp.
        connect(Label1, &vb::Label::mouseUp, this, [this] { events << QStringLiteral("Label1_MouseUp"); });
    }
    void Form_MouseDown(double, double) override { events << QStringLiteral("MouseDown"); }
    void Form_MouseUp(double, double) override { events << QStringLiteral("MouseUp"); }
    void Form_Click() override { events << QStringLiteral("Click"); }
    void Form_DblClick() override { events << QStringLiteral("DblClick"); }
    // keyCode is logged as the form received it, after any key translation done by the form layer.
    void Form_KeyUp(int& keyCode, int) override { events << QStringLiteral("KeyUp(%1)").arg(keyCode); }
    void Form_Load() override
    {
        events << QStringLiteral("Load");
        if (onLoad)
            onLoad();
    }
    void Form_Activate() override
    {
        events << QStringLiteral("Activate");
        if (onActivate)
            onActivate();
    }
    void Form_Resize() override { events << QStringLiteral("Resize"); }
    // The mode is part of the entry, so QueryUnload(1) from unload() and QueryUnload(0) from the
    // close box can be told apart.
    void Form_QueryUnload(bool&, int mode) override
    {
        events << QStringLiteral("QueryUnload(%1)").arg(mode);
        if (onQueryUnload)
            onQueryUnload();
    }
    void Form_Unload(bool&) override { events << QStringLiteral("Unload"); }
    void Form_KeyDown(int& keyCode, int) override
    {
        events << QStringLiteral("KeyDown(%1)").arg(keyCode);
        // Only Return is swallowed; every other key passes through untouched.
        if (keyCode == 13 && swallowEnter)
            keyCode = 0;
    }
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function, so no form loaded by one test is still in place
    // for the next.
    void init() { resetForms(); }

    void showRunsLoadResizeThenActivateAfterTheHandler()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        // Load and Resize are raised synchronously inside show; Activate is not.
        QCOMPARE(a.events, (QStringList{"Load", "Resize"}));
        settle();
        // Activate arrives only once the pending events have been processed, after the code that
        // called show has run.
        QCOMPARE(a.events, (QStringList{"Load", "Resize", "Activate"}));
    }

    void formThatHandsOverInItsLoadIsNeverActivated()
    {
        Sandbox box;
        Probe a(QStringLiteral("A")), b(QStringLiteral("B"));
        // A's Load shows B and then unloads A, so A is gone before its own Activate could be
        // raised.
        a.onLoad = [&] {
            b.show();
            a.unload();
        };
        a.show();
        settle();
        QVERIFY(!a.isLoaded());
        QVERIFY(!a.events.contains("Activate"));
        QVERIFY(b.events.contains("Activate"));
    }

    void closingAModalActivatesItsOpenerAgain()
    {
        Sandbox box;
        Probe opener(QStringLiteral("Opener")), modal(QStringLiteral("Modal"));
        opener.show();
        settle();
        opener.events.clear();
        // The modal unloads itself as soon as it is activated, which ends the wait in showModal.
        modal.onActivate = [&] { modal.unload(); };
        modal.showModal(); // returns once the modal has unloaded itself
        opener.events << QStringLiteral("after showModal");
        settle();
        // The opener's Activate is logged after the line written just after showModal, so it is
        // raised only once control is back in the caller and events are processed.
        QCOMPARE(opener.events, (QStringList{"after showModal", "Activate"}));
        QCOMPARE(modal.events.last(), QStringLiteral("Unload"));
    }

    void unloadDuringUnloadHasNoEffectAndVariablesSurvive()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        // Calling unload from inside QueryUnload must not start a second unload: QueryUnload(1)
        // and Unload are each counted once below.
        a.onQueryUnload = [&] { a.unload(); };
        a.show();
        a.unload();
        QCOMPARE(a.events.count("QueryUnload(1)"), 1);
        QCOMPARE(a.events.count("Unload"), 1);
        QVERIFY(!a.isLoaded());
        QVERIFY(a.Label1); // the widgets stay until the next load
        // Closing the window of a form already unloaded raises no further event.
        a.close(); // nothing more happens to an unloaded form
        QCOMPARE(a.events.count("Unload"), 1);
    }

    void closeBoxIsUnloadModeZero()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        // Closing the window itself is reported as unload mode 0, against mode 1 for unload() from
        // code.
        a.window()->close();
        QVERIFY(a.events.contains("QueryUnload(0)"));
        QVERIFY(!a.isLoaded());
    }

    void outerSizeFromCodeRaisesResizeAtOnce()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        QCOMPARE(a.Width(), 4440 + vb::kFrameWidth);
        QCOMPARE(a.Height(), 3756 + vb::kFrameHeight);
        a.events.clear();
        // setHeight takes the outer height: ScaleHeight and the widget's pixel height both drop
        // the frame, so 5000 gives an inner 5000 - kFrameHeight.
        a.setHeight(5000);
        QCOMPARE(a.events, QStringList{"Resize"});
        QCOMPARE(a.ScaleHeight(), 5000 - vb::kFrameHeight);
        QCOMPARE(a.window()->height(), vb::px(5000 - vb::kFrameHeight));
        // Only a real change of size raises Resize; setting 5000 again leaves the list at a single
        // entry.
        a.setHeight(5000); // the same size again raises nothing
        QCOMPARE(a.events, QStringList{"Resize"});
    }

    void controlGeometryReadsBackWhatWasSet()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.load();
        // Values that do not fall on a whole pixel: the getters return them exactly, while the
        // widget gets the rounded pixel rectangle checked below.
        a.Label1->setBounds(241, 1117, 3971, 373);
        QCOMPARE(a.Label1->Left(), 241.0);
        QCOMPARE(a.Label1->Height(), 373.0);
        QCOMPARE(a.Label1->widget()->geometry(), QRect(16, 74, 265, 25));
        // The lookup by name returns the same object as the member pointer.
        QCOMPARE(a.control<vb::Label>(QStringLiteral("Label1")), a.Label1);
    }

    void valuesSetFromCodeRaiseTheirEventOnlyWhenChanged()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.load();
        a.events.clear();
        // Traced: "x" twice gives one Text1_Change; index 1 twice gives one Combo1_Click; typed
        // text gives Combo1_Change; check values 1, 1, 0 give two Check1_Click.
        a.Text1->setTextValue(QStringLiteral("x"));
        a.Text1->setTextValue(QStringLiteral("x"));
        a.Combo1->setListIndex(1);
        a.Combo1->setListIndex(1);
        a.Combo1->setTextValue(QStringLiteral("typed"));
        a.Check1->setValue(1);
        a.Check1->setValue(1);
        a.Check1->setValue(0);
        QCOMPARE(a.events,
                 (QStringList{"Text1_Change", "Combo1_Click", "Combo1_Change", "Check1_Click", "Check1_Click"}));
    }

    void keyPreviewSeesKeysFirstAndCanSwallowThem()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        // With key preview on, the form's KeyDown and KeyUp surround the control's own reaction,
        // as the list below shows.
        a.setKeyPreview(true);
        a.Text1->setFocus();
        settle();
        a.events.clear();
        // The third argument makes the form see code 97 where the plain press below gives 49, yet
        // both presses type a 1, so the text ends as "11".
        key(a, Qt::Key_1, true);
        key(a, Qt::Key_1);
        a.swallowEnter = true;
        key(a, Qt::Key_Return);
        QCOMPARE(a.events,
                 (QStringList{"KeyDown(97)", "Text1_Change", "KeyUp(97)", "KeyDown(49)", "Text1_Change", "KeyUp(49)",
                              "KeyDown(13)", "KeyUp(13)"}));
        QCOMPARE(a.Text1->Text(), QStringLiteral("11"));
    }

    void heldKeyRepeatsKeyDownAndRaisesKeyUpOnce()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        a.setKeyPreview(true);
        a.Command1->setFocus();
        settle();
        a.events.clear();
        // Held through three repeats: the first press plus three repeats give four KeyDown
        // entries, and the release gives a single KeyUp.
        keyHeld(a, Qt::Key_1, 3);
        QCOMPARE(a.events, (QStringList{"KeyDown(49)", "KeyDown(49)", "KeyDown(49)", "KeyDown(49)", "KeyUp(49)"}));
    }

    void modifiedSpaceIsNoButtonPress_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Space") << int(Qt::NoModifier) << 1;
        QTest::newRow("Shift+Space") << int(Qt::ShiftModifier) << 1;
        // Ctrl, Alt and Meta with Space press nothing; Shift with Space still counts as a plain
        // press.
        QTest::newRow("Ctrl+Space (input method)") << int(Qt::ControlModifier) << 0;
        QTest::newRow("Alt+Space") << int(Qt::AltModifier) << 0;
        QTest::newRow("Meta+Space") << int(Qt::MetaModifier) << 0;
    }

    void modifiedSpaceIsNoButtonPress()
    {
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        settle();
        // Both the button and the check box must follow the same rule.
        for (QWidget* w : {static_cast<QWidget*>(a.Command1), static_cast<QWidget*>(a.Check1)}) {
            a.events.clear();
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Space, Qt::KeyboardModifiers(modifiers));
            QCOMPARE(a.events.size(), clicks);
        }
    }

    void mouseEventsComeInTheDesktopsOrder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        // For the form, the double click's second press raises DblClick in place of MouseDown and
        // Click, and only its release logs MouseUp.
        QTest::newRow("form") << "form" << QStringList{"MouseDown", "MouseUp", "Click", "DblClick", "MouseUp"};
        QTest::newRow("label") << "label"
                               << QStringList{"Label1_MouseUp", "Label1_Click", "Label1_DblClick", "Label1_MouseUp"};
        // A press on a disabled windowless control belongs to the form below it.
        QTest::newRow("disabled label") << "disabled label"
                                        << QStringList{"MouseDown", "MouseUp", "Click", "DblClick", "MouseUp"};
        QTest::newRow("button") << "button" << QStringList{"Command1_Click"};
        QTest::newRow("check box") << "check box" << QStringList{"Check1_Click"};
    }

    void mouseEventsComeInTheDesktopsOrder()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        settle();
        // The label is disabled only for the disabled-label row; every other row has it enabled.
        a.Label1->setEnabled(target != QLatin1String("disabled label"));
        a.events.clear();
        if (target == QLatin1String("form"))
            doubleClickAt(a.window(), QPoint(5, a.window()->height() - 5));
        else if (target == QLatin1String("button"))
            doubleClick(a.Command1);
        else if (target == QLatin1String("check box"))
            doubleClick(a.Check1);
        else
            doubleClick(a.Label1);
        QCOMPARE(a.events, expected);
    }

    // The answer that hides itself on its click: the double click's second press lands on
    // the form, and must not press what the first click brought up.
    void secondPressOfADoubleClickNeverClicksTheForm()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        settle();
        // The first click disables the label, so the second press of the double click falls on the
        // form below it.
        connect(a.Label1, &vb::Label::click, &a, [&] { a.Label1->setEnabled(false); });
        a.events.clear();
        doubleClick(a.Label1);
        // That second press must not become a click of the form, yet the label's own click is
        // still counted once.
        QCOMPARE(a.events.count("Click"), 0);
        QCOMPARE(a.events.count("Label1_Click"), 1);
    }

    // What is left of a gesture after its first part handed over to another window, or took
    // away the control it began on, starts nothing: not in the first window (hidden, yet Qt
    // hands it the release of its press), nor where the pointer or the keyboard is now.
    void restOfAGestureGoesNowhere_data()
    {
        QTest::addColumn<QString>("gesture"); // "double click" or "held Enter"
        QTest::addColumn<QString>("on"); // the control the gesture begins on
        QTest::addColumn<bool>("handsOver"); // its event shows B in place of A; else it hides itself
        QTest::addColumn<QStringList>("first"); // A's events
        // In the list case, the double click itself does the handing over, so A logs
        // File1_DblClick last.
        QTest::newRow("double click on a list that hands over")
            << "double click"
            << "list" << true << QStringList{"File1_Click", "File1_MouseUp", "File1_DblClick"};
        QTest::newRow("double click on a button that hands over") << "double click"
                                                                  << "button" << true << QStringList{"Command1_Click"};
        QTest::newRow("double click on a button that hides itself")
            << "double click"
            << "button" << false << QStringList{"Command1_Click"};
        QTest::newRow("held Enter on a button that hands over")
            << "held Enter"
            << "button" << true << QStringList{"KeyDown(13)", "Command1_Click"};
        QTest::newRow("held Enter on a button that hides itself")
            << "held Enter"
            << "button" << false << QStringList{"KeyDown(13)", "Command1_Click"};
    }

    void restOfAGestureGoesNowhere()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, on);
        QFETCH(bool, handsOver);
        QFETCH(QStringList, first);
        Sandbox box;
        for (const char* name : {"a.txt", "b.txt"})
            box.write(QString::fromLatin1(name), "x");
        Probe a(QStringLiteral("A")), b(QStringLiteral("B"));
        // B is loaded with key preview and then hidden, so it stands ready to replace A without
        // having shown when the gesture starts.
        b.show();
        b.setKeyPreview(true);
        b.hide();
        a.show();
        a.setKeyPreview(true);
        a.File1->setPath(box.folder());
        // The button lies over A's label, and over B's where B shows in A's place.
        a.Command1->setBounds(240, 120, 900, 372);
        settle();
        // The next step of the flow: either A gives way to B, or A's button hides itself.
        auto next = [&] {
            if (handsOver) {
                a.hide();
                b.show();
            } else {
                a.Command1->hide();
            }
        };
        connect(a.Command1, &vb::CommandButton::clicked, &a, next);
        connect(a.File1, &vb::FileListBox::dblClick, &a, [&] {
            a.events << QStringLiteral("File1_DblClick");
            next();
        });
        connect(a.File1, &vb::FileListBox::mouseUp, &a, [&] { a.events << QStringLiteral("File1_MouseUp"); });
        a.events.clear();
        b.events.clear();

        if (gesture == u"held Enter") {
            a.Command1->setFocus();
            keyHeldThroughWindows(Qt::Key_Return, 3);
        } else if (on == u"list") {
            // Two presses on the first file's row: its first click selects and the second makes
            // the double click.
            clicksThroughWindows(a.File1->viewport(), a.File1->visualItemRect(a.File1->item(0)).center(), 2);
        } else {
            clicksThroughWindows(a.Command1, a.Command1->rect().center(), 2);
        }
        settle();
        // B is activated by being shown; only input events are compared here.
        b.events.removeAll(QStringLiteral("Activate"));
        QCOMPARE(a.events, first);
        // B must receive none of the rest of the gesture, even with its label under the pointer or
        // the keyboard focus.
        QCOMPARE(b.events, QStringList());

        // The window shown now takes the next click and key as ever.
        Probe& now = handsOver ? b : a;
        now.events.clear();
        clicksThroughWindows(now.Label1, now.Label1->rect().center(), 1);
        now.Check1->setFocus();
        key(now, Qt::Key_1);
        QCOMPARE(now.events, (QStringList{"Label1_MouseUp", "Label1_Click", "KeyDown(49)", "KeyUp(49)"}));
    }

    // A window that is hidden or disabled takes no mouse or key input, whatever Qt hands it.
    void hiddenOrDisabledWindowTakesNoInput_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden") << true;
        QTest::newRow("disabled") << false;
    }

    void hiddenOrDisabledWindowTakesNoInput()
    {
        QFETCH(bool, hidden);
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        a.setKeyPreview(true);
        settle();
        // The native window and the point are taken while the form still shows, so the presses
        // below go to a window that is hidden or disabled.
        QWindow* win = a.window()->windowHandle();
        const QPoint at = a.Label1->mapTo(a.window(), a.Label1->rect().center());
        if (hidden)
            a.hide();
        else
            a.window()->setEnabled(false);
        a.events.clear();
        QTest::mouseDClick(win, Qt::LeftButton, {}, at);
        // Near the bottom-left corner, a point where the form itself would have logged a click.
        QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(5, a.window()->height() - 5));
        QTest::keyClick(win, Qt::Key_1);
        Form::flushKeys();
        QCOMPARE(a.events, QStringList());
    }

    void oneLineBoxTakesNoLineBreak()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        settle();
        a.Text1->setFocus();
        QTest::keyClicks(a.Text1, QStringLiteral("ab"));
        // Return, keypad Enter and Shift+Return all leave a one-line box unchanged.
        QTest::keyClick(a.Text1, Qt::Key_Return);
        QTest::keyClick(a.Text1, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(a.Text1, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(a.Text1->Text(), QStringLiteral("ab"));
        QGuiApplication::clipboard()->setText(QStringLiteral("c\r\nd\n"));
        // The pasted "c\r\nd\n" loses its line breaks and adds only "cd".
        a.Text1->paste();
        QCOMPARE(a.Text1->Text(), QStringLiteral("abcd"));
        // A line break inside input-method text is dropped in the same way: "日\n本" arrives as
        // "日本".
        typeWithInputMethod(a.Text1, QStringLiteral("にほん"), QStringLiteral("日\n本"));
        QCOMPARE(a.Text1->Text(), QStringLiteral("abcd日本"));
    }

    void inputMethodTextIsTypedAndItsReturnDoesNothingElse()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        a.setKeyPreview(true);
        settle();
        a.events.clear();
        typeWithInputMethod(a.Text1, QStringLiteral("にほんご"), QStringLiteral("日本語"));
        QCOMPARE(a.Text1->Text(), QStringLiteral("日本語"));
        // Only the release of the confirming Return reaches the form, as on the desktop.
        QCOMPARE(a.events, (QStringList{"Text1_Change", "KeyUp(13)"}));
    }

    void listsKeepTheirSelectionAndClickWithTheKeyboard()
    {
        Sandbox box;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            box.write(QString::fromLatin1(name), "x");
        Probe a(QStringLiteral("A"));
        a.show();
        a.File1->setPath(box.folder());
        settle();
        QCOMPARE(a.File1->ListCount(), 3);

        // No selection: no row is current, so none shows the focus frame.
        a.File1->setFocus(Qt::TabFocusReason);
        // A list without a selection has no current row after it takes the focus, so no row shows
        // the focus frame.
        QCOMPARE(a.File1->currentRow(), -1);

        clickAt(a.File1->viewport(), a.File1->visualItemRect(a.File1->item(1)).center());
        QCOMPARE(a.File1->FileName(), QStringLiteral("b.txt"));
        a.events.clear();
        // A click on the empty space below the last row keeps b.txt chosen and raises nothing.
        clickAt(a.File1->viewport(), QPoint(5, a.File1->viewport()->height() - 2));
        QCOMPARE(a.File1->FileName(), QStringLiteral("b.txt"));
        QVERIFY(a.events.isEmpty());

        QTest::keyClick(a.File1, Qt::Key_Down);
        QCOMPARE(a.File1->FileName(), QStringLiteral("c.txt"));
        // Each Down raises File1_KeyUp, but only the Down that moved the choice raises
        // File1_Click.
        QTest::keyClick(a.File1, Qt::Key_Down); // already the last row: nothing changes
        QCOMPARE(a.events, (QStringList{"File1_Click", "File1_KeyUp", "File1_KeyUp"}));

        // The combo box's list too: an arrow key moving the choice is its click.
        a.events.clear();
        a.Combo1->setFocus();
        // Down moves the combo's list to index 0, and this move counts as one Combo1_Click.
        QTest::keyClick(a.Combo1, Qt::Key_Down);
        QCOMPARE(a.Combo1->ListIndex(), 0);
        QCOMPARE(a.events.count("Combo1_Click"), 1);
    }

    // The wheel over a closed combo box or a list does nothing until that control has the
    // focus: a pointer resting on one while the user scrolls must change no setting.
    void wheelTurnsOnlyTheFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        QTest::newRow("combo box without the focus") << "combo" << false;
        QTest::newRow("combo box with the focus") << "combo" << true;
        QTest::newRow("list without the focus") << "list" << false;
        QTest::newRow("list with the focus") << "list" << true;
        // A screen's own Qt combo box (the import dialog's) follows the same rule.
        QTest::newRow("plain combo box without the focus") << "plain" << false;
        QTest::newRow("plain combo box with the focus") << "plain" << true;
    }

    void wheelTurnsOnlyTheFocusedControl()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        Sandbox box;
        // Twenty files, enough that the list scrolls; the check on bar->maximum() below makes sure
        // of it.
        for (int i = 0; i < 20; ++i)
            box.write(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')), "x");
        Probe a(QStringLiteral("A"));
        a.show();
        a.File1->setPath(box.folder());
        a.Combo1->setListIndex(0);
        settle();
        QWidget* target = control == u"combo" ? static_cast<QWidget*>(a.Combo1) : a.File1;
        (focused ? target : a.Text1)->setFocus();
        a.events.clear();
        QScrollBar* bar = a.File1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        if (control == u"plain") {
            // A plain QComboBox, not a vb control, placed in the same window to show the rule
            // covers it too.
            auto* plain = new QComboBox(a.window());
            plain->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
            plain->setGeometry(0, 0, 120, 24);
            plain->show();
            (focused ? static_cast<QWidget*>(plain) : a.Text1)->setFocus();
            wheelAt(plain, plain->rect().center(), -1);
            // One wheel notch down moves to index 1 only with the focus, and the wheel never hands
            // the focus over.
            QCOMPARE(plain->currentIndex(), focused ? 1 : 0);
            QCOMPARE(plain->hasFocus(), focused);
        } else if (control == u"combo") {
            wheelAt(a.Combo1, a.Combo1->rect().center(), -1);
            QCOMPARE(a.Combo1->ListIndex(), focused ? 1 : 0);
            QCOMPARE(a.events.count("Combo1_Click"), focused ? 1 : 0);
        } else {
            wheelAt(a.File1->viewport(), a.File1->viewport()->rect().center(), -1);
            // The wheel over the rows and over the bar itself: the list scrolls only when it has
            // the focus.
            wheelAt(bar, bar->rect().center(), -1);
            QCOMPARE(bar->value() > 0, focused);
            // Scrolling never chooses a row: ListIndex stays -1 in every case.
            QCOMPARE(a.File1->ListIndex(), -1);
        }
    }

    // A single-choice list keeps its one entry chosen: Ctrl with a click or with Space takes
    // nothing away, and Ctrl with an arrow moves the choice as the arrow alone does. Keys
    // that moved it raise KeyUp for the screen to follow the choice.
    void singleChoiceListKeepsItsChoice()
    {
        Sandbox box;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            box.write(QString::fromLatin1(name), "x");
        Probe a(QStringLiteral("A"));
        a.show();
        a.File1->setPath(box.folder());
        settle();
        const QPoint second = a.File1->visualItemRect(a.File1->item(1)).center();
        clickAt(a.File1->viewport(), second);
        QCOMPARE(a.File1->FileName(), QStringLiteral("b.txt"));
        // Ctrl with a click on the chosen row must not deselect it.
        QTest::mouseClick(a.File1->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
        QCOMPARE(a.File1->FileName(), QStringLiteral("b.txt"));
        QWindow* win = a.window()->windowHandle();
        a.File1->setFocus();
        a.events.clear();
        // Ctrl+Space on the chosen row keeps it chosen.
        QTest::keyClick(win, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(a.File1->FileName(), QStringLiteral("b.txt"));
        // Ctrl+Down moves the choice as Down alone does, and raises exactly one File1_Click.
        QTest::keyClick(win, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(a.File1->FileName(), QStringLiteral("c.txt"));
        QCOMPARE(a.events.count("File1_Click"), 1);
        a.events.clear();
        QTest::keyClick(win, Qt::Key_Up);
        QCOMPARE(a.File1->FileName(), QStringLiteral("b.txt"));
        // Still exactly one row is chosen after the keys, never zero or two.
        QCOMPARE(a.File1->selectedItems().size(), 1);
        QCOMPARE(a.events, (QStringList{"File1_Click", "File1_KeyUp"}));
    }

    void fileListShowsWholeRowsOnly()
    {
        Sandbox box;
        for (int i = 0; i < 20; ++i)
            box.write(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')), "x");
        Probe a(QStringLiteral("A"));
        a.load();
        a.File1->setPath(box.folder());
        // Set while the form is hidden; the list is fitted only when it shows.
        a.File1->setHeight(1777.0);
        // Fitted when it shows (a hidden list is not measured), and at every change after.
        a.show();
        for (double h : {1777.0, 1000.0, 1512.0}) {
            a.File1->setHeight(h);
            const int row = a.File1->sizeHintForRow(0);
            const int inside = a.File1->height() - 2 * a.File1->frameWidth();
            // The inside height, frame left out, holds a whole number of rows, so no half row
            // shows.
            QCOMPARE(inside % row, 0);
            // Fitting only shrinks: the list is never taller in pixels than the height that was
            // set.
            QVERIFY(a.File1->height() <= vb::px(a.File1->Top() + h) - vb::px(a.File1->Top()));
            // Height still returns the value set, not the fitted one.
            QCOMPARE(a.File1->Height(), h); // the value set reads back
        }
    }

    void messageBoxIconFollowsTheStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("icon");
        QTest::newRow("none") << 0 << int(QMessageBox::NoIcon);
        QTest::newRow("critical") << 16 << int(QMessageBox::Critical);
        QTest::newRow("question") << 32 << int(QMessageBox::Question);
        QTest::newRow("exclamation") << 48 << int(QMessageBox::Warning);
        QTest::newRow("information") << 64 << int(QMessageBox::Information);
        // Button bits combined with an icon bit leave the icon unchanged: 4 | 48 still gives
        // Warning.
        QTest::newRow("yes/no and exclamation") << (4 | 48) << int(QMessageBox::Warning);
    }

    void messageBoxIconFollowsTheStyle()
    {
        QFETCH(int, style);
        QFETCH(int, icon);
        QCOMPARE(int(vb::messageIcon(style)), icon);
    }

    void modalWindowBelongsToItsOpener()
    {
        Sandbox box;
        Probe opener(QStringLiteral("Opener")), modal(QStringLiteral("Modal"));
        opener.show();
        settle();
        QWindow* owner = nullptr;
        modal.onActivate = [&] {
            // The owner is read during Activate, while the modal still has its window, and just
            // before the modal unloads.
            owner = modal.window()->windowHandle()->transientParent();
            modal.unload();
        };
        modal.showModal();
        QVERIFY(owner);
        QCOMPARE(owner, opener.window()->windowHandle());
    }

    void windowSystemChoice_data()
    {
        QTest::addColumn<QByteArray>("userChoice");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("expected");
        // With a display and no choice by the user, the helper returns "xcb;wayland"; with no
        // display, or when the user has chosen, it returns an empty array.
        QTest::newRow("X display, no choice") << QByteArray() << QByteArray(":0") << QByteArray("xcb;wayland");
        QTest::newRow("Wayland only") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("the user's choice") << QByteArray("wayland") << QByteArray(":0") << QByteArray();
    }

    void windowSystemChoice()
    {
        QFETCH(QByteArray, userChoice);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, expected);
        QCOMPARE(platform::windowSystemFor(userChoice, display), expected);
        // Where the compositor places windows, their reported positions are not the user's.
        QVERIFY(vb::placesWindowsItself(QStringLiteral("wayland")));
        QVERIFY(!vb::placesWindowsItself(QStringLiteral("xcb")));
    }

    // A grade file named on the command line relative to where the user started the program.
    void commandLineResolvesAgainstTheStartingFolder()
    {
        Sandbox box;
        QDir(box.folder()).mkpath(QStringLiteral("start"));
        box.write("start/hana.obe", "x");
        box.write("start/a b.obe", "x");
        const QString start = box.path("start");
        // Relative names resolve against the starting folder, and "../start" is normalised into
        // the same path.
        QCOMPARE(platform::commandLineFrom({QStringLiteral("hana.obe")}, start), box.path("start/hana.obe"));
        QCOMPARE(platform::commandLineFrom({QStringLiteral("../start/hana.obe")}, start), box.path("start/hana.obe"));
        // A path that contains a blank is returned inside double quotes.
        QCOMPARE(platform::commandLineFrom({QStringLiteral("a b.obe")}, start),
                 u'"' + box.path("start/a b.obe") + u'"');
        // Not there: left as given (it may name a file of the program folder).
        QCOMPARE(platform::commandLineFrom({QStringLiteral("taro.obe")}, start), QStringLiteral("taro.obe"));
        // No arguments give an empty string.
        QCOMPARE(platform::commandLineFrom({}, start), QString());
    }

    void programEndLeavesAModalWaitAndRaisesNoMoreEvents()
    {
        Sandbox box;
        Probe modal(QStringLiteral("Modal"));
        // Ending the program from inside the modal's Activate makes showModal return.
        modal.onActivate = [] { platform::endProgram(); };
        modal.showModal();
        QVERIFY(box.ended());
        QVERIFY(!modal.isLoaded());
        // The program's end unloads the form without raising QueryUnload(1), so no form can refuse
        // it.
        QVERIFY(!modal.events.contains("QueryUnload(1)"));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
