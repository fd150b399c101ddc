#pragma once

#include "RecordEditorForm.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "TestDb.h"
#include "usrCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <memory>

// A shown main window with an MDI area, so that the editors under test get
// real activation, focus and key events; and the few steps the tests repeat.
class EditorHost
{
public:
    EditorHost()
    {
        area = new QMdiArea;
        main.setCentralWidget(area);
        main.resize(900, 600);
        main.show();
        if (!QTest::qWaitForWindowActive(&main))
            qWarning("EditorHost: the main window did not become active");
    }

    // Opens form in the area; null when it gave up loading.
    template<class Form> Form *open(Form *form)
    {
        if (!Form::openIn(area, form))
            return nullptr;
        QApplication::processEvents();
        return form;
    }

    QMainWindow main;
    QMdiArea *area = nullptr;
};

// What every editor test function starts from: the scripted desktop, a fresh
// database in the program's folder, a shown main window and a clean session.
// Qt Test finds init() and cleanup() here for the test classes built on it.
class EditorTestCase : public QObject
{
    Q_OBJECT

protected slots:
    void init()
    {
        m_desktop = std::make_unique<ScriptedDesktop>();
        m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
        QVERIFY(m_db->isValid());
        m_host = std::make_unique<EditorHost>();
        Session() = SessionState();
        // An administrator, whom every permission check lets through.
        QVERIFY(m_db->signIn(QStringLiteral("1"), QString()));
    }

    // The windows go before their database, the desktop last.
    void cleanup()
    {
        m_host.reset();
        m_db.reset();
        m_desktop.reset();
        Session() = SessionState();
    }

protected:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<EditorHost> m_host;
};

inline void seedCategories(TestDb &db, const QStringList &names)
{
    for (const QString &name : names)
        db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"), {name});
}

inline QStringList storedCategories(TestDb &db)
{
    return db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind ORDER BY ID"));
}

// Clicks the control as the person would: it takes the focus first. What
// leaving the control before tells comes after the click (see AfterClick),
// so the events the click posted are handled here.
inline void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QApplication::processEvents();
}

// Gives control the focus as a click on its edit field would, without
// opening a combo's list.
inline void focusOn(QWidget *control)
{
    control->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Chooses the entry of a combo's list with the mouse, as the person does.
inline void chooseEntry(QComboBox *combo, int row)
{
    combo->setFocus(Qt::MouseFocusReason);
    combo->showPopup();
    QAbstractItemView *list = combo->view();
    if (!QTest::qWaitForWindowExposed(list->window()))
        qWarning("chooseEntry: the list did not open");
    const QRect entry = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QApplication::processEvents();
}

// Chooses entry of a look-up combo with the arrow keys, as a clerk at the
// keyboard does: the list is walked from its start and each step is a choice.
inline void chooseWithArrows(usrCombo *combo, const QString &entry)
{
    const int index = combo->Combo1()->findText(entry);
    QVERIFY2(index >= 0, qPrintable(entry));
    click(combo->Combo1());
    combo->Combo1()->setCurrentIndex(-1);
    for (int i = 0; i <= index; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(combo->text(), entry);
}

// Types text into the focused box one character at a time, Chinese included
// (a key that carries its character, as an input method's commit does).
inline void typeText(QWidget *box, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Focuses box, selects what it holds and types text over it.
inline void typeInto(QLineEdit *box, const QString &text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        typeText(box, text);
}

// The name of the control that has the focus: the lookup combo's own name
// when the focus is in its inner box.
inline QString focusedControl()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QString();
    if (focus->objectName() == QLatin1String("Combo1") && focus->parentWidget())
        return focus->parentWidget()->objectName();
    return focus->objectName();
}

// A key pressed where the focus is, as the keyboard delivers it.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        qWarning("pressKey: nothing has the focus");
        return;
    }
    QTest::keyClick(focus, key, modifiers);
}
