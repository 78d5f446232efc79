#include "platform/program.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "support/sandbox.h"
#include "support/ui.h"
#include <QtTest>

using namespace tqtest;

namespace {

// A form that writes down which of its events ran, in order.
class Probe : public vb::Form {
public:
    explicit Probe(const QString& name) : vb::Form(name) {}
    QStringList events;
    std::function<void()> onLoad, onActivate, onQueryUnload;
    vb::Label* Label1 = nullptr;
    vb::TextBox* Text1 = nullptr;
    vb::ComboBox* Combo1 = nullptr;
    vb::CheckBox* Check1 = nullptr;
    bool swallowEnter = false;

protected:
    void createControls() override
    {
        designWindow(Border::Sizable, 4440, 3756, 0x00FFFF80, objectName());
        Label1 = new vb::Label(window(), QStringLiteral("Label1"), QStringLiteral("Label1"), 240, 120, 3972, 1116);
        Text1 = new vb::TextBox(window(), QStringLiteral("Text1"), 240, 1440, 3000, 372);
        Combo1 = new vb::ComboBox(window(), QStringLiteral("Combo1"), QStringLiteral("Combo1"), 240, 1900, 3000, 312);
        Check1 = new vb::CheckBox(window(), QStringLiteral("Check1"), QStringLiteral("check"), 240, 2300, 1800, 300);
        Combo1->AddItem(QStringLiteral("a"));
        Combo1->AddItem(QStringLiteral("b"));
        connect(Text1, &vb::TextBox::change, this, [this] { events << QStringLiteral("Text1_Change"); });
        connect(Combo1, &vb::ComboBox::click, this, [this] { events << QStringLiteral("Combo1_Click"); });
        connect(Combo1, &vb::ComboBox::change, this, [this] { events << QStringLiteral("Combo1_Change"); });
        connect(Check1, &vb::CheckBox::click, this, [this] { events << QStringLiteral("Check1_Click"); });
    }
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
        if (keyCode == 13 && swallowEnter)
            keyCode = 0;
    }
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void init() { resetForms(); }

    void showRunsLoadResizeThenActivateAfterTheHandler()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        QCOMPARE(a.events, (QStringList{"Load", "Resize"}));
        settle();
        QCOMPARE(a.events, (QStringList{"Load", "Resize", "Activate"}));
    }

    void formThatHandsOverInItsLoadIsNeverActivated()
    {
        Sandbox box;
        Probe a(QStringLiteral("A")), b(QStringLiteral("B"));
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
        modal.onActivate = [&] { modal.unload(); };
        modal.showModal(); // returns once the modal has unloaded itself
        opener.events << QStringLiteral("after showModal");
        settle();
        QCOMPARE(opener.events, (QStringList{"after showModal", "Activate"}));
        QCOMPARE(modal.events.last(), QStringLiteral("Unload"));
    }

    void unloadDuringUnloadHasNoEffectAndVariablesSurvive()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.onQueryUnload = [&] { a.unload(); };
        a.show();
        a.unload();
        QCOMPARE(a.events.count("QueryUnload(1)"), 1);
        QCOMPARE(a.events.count("Unload"), 1);
        QVERIFY(!a.isLoaded());
        QVERIFY(a.Label1); // the widgets stay until the next load
        a.close();        // nothing more happens to an unloaded form
        QCOMPARE(a.events.count("Unload"), 1);
    }

    void closeBoxIsUnloadModeZero()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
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
        a.setHeight(5000);
        QCOMPARE(a.events, QStringList{"Resize"});
        QCOMPARE(a.ScaleHeight(), 5000 - vb::kFrameHeight);
        QCOMPARE(a.window()->height(), vb::px(5000 - vb::kFrameHeight));
        a.setHeight(5000); // the same size again raises nothing
        QCOMPARE(a.events, QStringList{"Resize"});
    }

    void controlGeometryReadsBackWhatWasSet()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.load();
        a.Label1->setBounds(241, 1117, 3971, 373);
        QCOMPARE(a.Label1->Left(), 241.0);
        QCOMPARE(a.Label1->Height(), 373.0);
        QCOMPARE(a.Label1->widget()->geometry(), QRect(16, 74, 265, 25));
        QCOMPARE(a.control<vb::Label>(QStringLiteral("Label1")), a.Label1);
    }

    void valuesSetFromCodeRaiseTheirEventOnlyWhenChanged()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.load();
        a.events.clear();
        a.Text1->setTextValue(QStringLiteral("x"));
        a.Text1->setTextValue(QStringLiteral("x"));
        a.Combo1->setListIndex(1);
        a.Combo1->setListIndex(1);
        a.Combo1->setTextValue(QStringLiteral("typed"));
        a.Check1->setValue(1);
        a.Check1->setValue(1);
        a.Check1->setValue(0);
        QCOMPARE(a.events, (QStringList{"Text1_Change", "Combo1_Click", "Combo1_Change", "Check1_Click", "Check1_Click"}));
    }

    void keyPreviewSeesKeysFirstAndCanSwallowThem()
    {
        Sandbox box;
        Probe a(QStringLiteral("A"));
        a.show();
        a.setKeyPreview(true);
        a.Text1->setFocus();
        settle();
        a.events.clear();
        key(a, Qt::Key_1, true);
        key(a, Qt::Key_1);
        a.swallowEnter = true;
        key(a, Qt::Key_Return);
        QCOMPARE(a.events, (QStringList{"KeyDown(97)", "Text1_Change", "KeyDown(49)", "Text1_Change", "KeyDown(13)"}));
        QCOMPARE(a.Text1->Text(), QStringLiteral("11"));
    }

    void programEndLeavesAModalWaitAndRaisesNoMoreEvents()
    {
        Sandbox box;
        Probe modal(QStringLiteral("Modal"));
        modal.onActivate = [] { platform::endProgram(); };
        modal.showModal();
        QVERIFY(box.ended());
        QVERIFY(!modal.isLoaded());
        QVERIFY(!modal.events.contains("QueryUnload(1)"));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
