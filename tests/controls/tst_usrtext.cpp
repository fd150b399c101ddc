/*
 * Puts the UsrText control through property access, keys, mouse and focus changes, and checks what
 * its inner QLineEdit and its signals do in return. Most tests show a Host, tab into the box and
 * send events to the inner box, with lambdas connected to the control's signals recording them or
 * changing the key through a reference. Handlers run while the key is being processed, so several
 * tests check the order of events and where the focus is at that moment. The property and height
 * tests need no Host and use a bare control.
 */
#include "ControlHost.h"
#include "UsrText.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

struct Host : ControlHost<UsrText>
{
    UsrText *const text = control;
    // Events go to this inner box, since it holds the focus; the signals under test come from the
    // UsrText around it.
    QLineEdit *box() const { return text->txtText1(); }
};

class tst_UsrText : public QObject
{
    Q_OBJECT

private slots:
    void propertiesUnderTheirNames();
    void styleRulesSelectionAndEnter_data();
    void styleRulesSelectionAndEnter();
    void enterClickComesBeforeKeyPress();
    void hostChangesOrDiscardsKey_data();
    void hostChangesOrDiscardsKey();
    void focusColour_data();
    void focusColour();
    void mouseEventsInOrder();
    void heightAtLeast300Twips_data();
    void heightAtLeast300Twips();
};

void tst_UsrText::propertiesUnderTheirNames()
{
    UsrText text;
    // Read from the palette that applies to a line edit rather than written as a fixed colour, so
    // the test holds under any system theme.
    const QColor windowColour = QApplication::palette(text.txtText1()).color(QPalette::Base);
    QCOMPARE(text.property("BackColor").value<QColor>(), windowColour);
    QCOMPARE(text.property("ForeColor").value<QColor>(),
             QApplication::palette(text.txtText1()).color(QPalette::Text));
    QCOMPARE(text.property("Enabled").toBool(), true);
    QCOMPARE(text.property("Appearance").toInt(), 1);
    QCOMPARE(text.property("Alignment").toInt(), 0);
    QCOMPARE(text.property("Text").toString(), QStringLiteral("Text1"));
    QCOMPARE(text.property("isStyle").toInt(), 2);
    QCOMPARE(text.property("isColorGetFocus").value<QColor>(), QColor(236, 231, 222));
    QCOMPARE(text.property("isChangeColorGetFocus").toBool(), true);
    QCOMPARE(text.txtText1()->objectName(), QStringLiteral("txtText1"));

    // Writes reach the inner box, which is what reading returns.
    QVERIFY(text.setProperty("Text", QStringLiteral("张三")));
    QCOMPARE(text.txtText1()->text(), QStringLiteral("张三"));
    QVERIFY(text.setProperty("Alignment", 2));
    // alignment() also carries the vertical flags; the mask leaves only the horizontal part to
    // compare with 2, which means centred.
    QCOMPARE(text.txtText1()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(text.setProperty("Appearance", 0));
    QVERIFY(!text.txtText1()->hasFrame());
    QVERIFY(text.setProperty("Enabled", false));
    QVERIFY(!text.txtText1()->isEnabled());
    QFont font(QStringLiteral("宋体"), 9);
    QVERIFY(text.setProperty("Font", font));
    // family() returns the name that was asked for, so this holds even where the font is not
    // installed.
    QCOMPARE(text.txtText1()->font().family(), font.family());
    QVERIFY(text.setProperty("ForeColor", QColor(Qt::blue)));
    QCOMPARE(text.txtText1()->palette().color(QPalette::Text), QColor(Qt::blue));
    // The descriptions a property browser shows for the three own properties.
    const QMetaObject *meta = text.metaObject();
    const auto description = [meta](const char *property) {
        // indexOfClassInfo() gives -1 for an unknown name. That becomes an empty string, so a
        // missing description shows up as a failed comparison.
        const int index = meta->indexOfClassInfo(property);
        return index < 0 ? QString() : QString::fromUtf8(meta->classInfo(index).value());
    };
    QCOMPARE(description("isStyle"), QStringLiteral("文本框的类型,是否是响应会车,获得焦点全选"));
    QCOMPARE(description("isColorGetFocus"), QStringLiteral("文本获得焦点时变色"));
    QCOMPARE(description("isChangeColorGetFocus"), QStringLiteral("是否变色"));
}

void tst_UsrText::styleRulesSelectionAndEnter_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("selectsAll");
    QTest::addColumn<bool>("enterMovesOn");

    // The style decides two things separately: selecting all on entry (1 and 2) and moving on at
    // Enter (0 and 2). A value outside these, such as 7, turns both off.
    QTest::newRow("0_moves_only") << 0 << false << true;
    QTest::newRow("1_selects_only") << 1 << true << false;
    QTest::newRow("2_both") << 2 << true << true;
    QTest::newRow("7_neither") << 7 << false << false;
}

void tst_UsrText::styleRulesSelectionAndEnter()
{
    QFETCH(int, style);
    QFETCH(bool, selectsAll);
    QFETCH(bool, enterMovesOn);
    Host host;
    host.text->setIsStyle(style);
    host.text->setText(QStringLiteral("abcd"));
    // Position 1 is neither the start nor the end of abcd, where a caret might land by default, so
    // finding it there later proves that it was left alone.
    host.box()->setCursorPosition(1);
    QVERIFY(host.show());

    host.tabIn();
    QCOMPARE(QApplication::focusWidget(), host.box());
    if (selectsAll) {
        QCOMPARE(host.box()->selectedText(), QStringLiteral("abcd"));
    } else {
        // A plain QLineEdit selects its whole text when Tab brings it the focus, so the styles
        // that do not select have to prevent this.
        QVERIFY(!host.box()->hasSelectedText());
        QCOMPARE(host.box()->cursorPosition(), 1); // the caret stays where it was
    }

    QSignalSpy enterClicks(host.text, &UsrText::EnterClick);
    QSignalSpy pressed(host.ok, &QPushButton::clicked);
    QWidget *focusDuringKeyPress = nullptr;
    // Notes the focus from within the signal, because the move to the next control may already be
    // over when keyClick() returns.
    connect(host.text, &UsrText::KeyPress, host.text,
            [&](short &) { focusDuringKeyPress = QApplication::focusWidget(); });
    QTest::keyClick(host.box(), Qt::Key_Return);
    // Lets anything that Enter queued run, so that the focus is final before it is compared.
    QCoreApplication::processEvents();

    QCOMPARE(enterClicks.count(), 1); // whatever the style
    QCOMPARE(pressed.count(), 0);
    // KeyPress still finds the focus in the box, also for the styles that move on; the move
    // follows the handler. The ok button is not clicked in any style.
    QCOMPARE(focusDuringKeyPress, host.box());
    QCOMPARE(QApplication::focusWidget(), enterMovesOn ? host.after : host.box());
}

void tst_UsrText::enterClickComesBeforeKeyPress()
{
    Host host;
    // Style 1 does not move on at Enter, so the box keeps the focus and receives the rest of the
    // keys.
    host.text->setIsStyle(1);
    QVERIFY(host.show());
    host.tabIn();
    QStringList events;
    connect(host.text, &UsrText::KeyDown, host.text,
            [&](short &code, short) { events << QStringLiteral("KeyDown %1").arg(code); });
    connect(host.text, &UsrText::EnterClick, host.text,
            [&] { events << QStringLiteral("EnterClick"); });
    connect(host.text, &UsrText::KeyPress, host.text,
            [&](short &ascii) { events << QStringLiteral("KeyPress %1").arg(ascii); });
    connect(host.text, &UsrText::KeyUp, host.text,
            [&](short &code, short) { events << QStringLiteral("KeyUp %1").arg(code); });

    QTest::keyClick(host.box(), Qt::Key_Return);
    // With the Shift modifier QTest also sends a press and a release of Shift itself, which is
    // where the 16 before and after the 65 comes from.
    QTest::keyClick(host.box(), 'A', Qt::ShiftModifier);
    QCoreApplication::processEvents();

    // For Enter the order is KeyDown, EnterClick, KeyPress, KeyUp. Shift yields KeyDown and KeyUp
    // but no KeyPress, since it produces no character.
    QCOMPARE(events,
             QStringList({"KeyDown 13", "EnterClick", "KeyPress 13", "KeyUp 13", "KeyDown 16",
                          "KeyDown 65", "KeyPress 65", "KeyUp 65", "KeyUp 16"}));
    QCOMPARE(QApplication::focusWidget(), host.box());
}

void tst_UsrText::hostChangesOrDiscardsKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("handler"); // which event changes what
    QTest::addColumn<QString>("expected");

    // The box holds "abc" with the caret after "a".
    QTest::newRow("letter_kept") << int(Qt::Key_X) << "x"
                                 << ""
                                 << "axbc";
    QTest::newRow("letter_discarded") << int(Qt::Key_X) << "x"
                                      << "KeyAscii=0"
                                      << "abc";
    // The replacement is inserted at the caret in place of the typed letter: "abc" with the caret
    // after "a" becomes "aBbc", not "axbc".
    QTest::newRow("letter_replaced") << int(Qt::Key_X) << "x"
                                     << "KeyAscii=B"
                                     << "aBbc";
    QTest::newRow("backspace_kept") << int(Qt::Key_Backspace) << "\b"
                                    << ""
                                    << "bc";
    QTest::newRow("backspace_discarded") << int(Qt::Key_Backspace) << "\b"
                                         << "KeyAscii=0"
                                         << "abc";
    // A KeyAscii of 8 acts as a backspace: the 5 is not inserted and the "a" before the caret
    // goes, leaving "bc".
    QTest::newRow("digit_replaced_by_backspace") << int(Qt::Key_5) << "5"
                                                 << "KeyAscii=8"
                                                 << "bc";
    // Delete carries no text and removes the "b" after the caret. The next row stops it from
    // KeyDown by setting the code to 0.
    QTest::newRow("delete_kept") << int(Qt::Key_Delete) << ""
                                 << ""
                                 << "ac";
    QTest::newRow("delete_kept_out_by_keydown") << int(Qt::Key_Delete) << ""
                                                << "KeyCode=0"
                                                << "abc";
}

void tst_UsrText::hostChangesOrDiscardsKey()
{
    QFETCH(int, key);
    QFETCH(QString, keyText);
    QFETCH(QString, handler);
    QFETCH(QString, expected);
    Host host;
    host.text->setText(QStringLiteral("abc"));
    QVERIFY(host.show());
    host.tabIn();
    // Has to come after tabIn(): the default style 2 selects the whole text on entry, and the key
    // would then replace "abc" instead of working at the caret.
    host.box()->setCursorPosition(1);
    // An empty handler name matches none of the branches, so the key goes through unchanged in the
    // rows marked as kept.
    connect(host.text, &UsrText::KeyPress, host.text, [&](short &ascii) {
        if (handler == u"KeyAscii=0")
            ascii = 0;
        else if (handler == u"KeyAscii=B")
            ascii = 'B';
        else if (handler == u"KeyAscii=8")
            ascii = 8;
    });
    connect(host.text, &UsrText::KeyDown, host.text, [&](short &code, short) {
        if (handler == u"KeyCode=0")
            code = 0;
    });

    // Built by hand so that the event carries exactly the key and text of the row, for instance
    // "\b" with Backspace. Only the press is sent, as the text is changed by that alone.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QApplication::sendEvent(host.box(), &press);

    QCOMPARE(host.text->text(), expected);
}

void tst_UsrText::focusColour_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QColor>("focusColour");

    // An invalid QColor means that the test sets no focus colour and expects the control's default
    // of 236, 231, 222.
    QTest::newRow("default_colour") << true << QColor();
    QTest::newRow("own_colour") << true << QColor(Qt::yellow);
    QTest::newRow("switched_off") << false << QColor();
}

void tst_UsrText::focusColour()
{
    QFETCH(bool, change);
    QFETCH(QColor, focusColour);
    Host host;
    host.text->setIsChangeColorGetFocus(change);
    if (focusColour.isValid())
        host.text->setIsColorGetFocus(focusColour);
    else
        focusColour = QColor(236, 231, 222);
    // Red stands for a colour chosen by the host. It tells three outcomes apart on leaving: red
    // kept, focus colour kept, or window colour restored.
    host.text->setBackColor(Qt::red);
    QVERIFY(host.show());
    const QColor windowColour = QApplication::palette(host.box()).color(QPalette::Base);
    // If the theme's own colour were red, the last check could not tell restoring from keeping, so
    // the test stops here.
    QVERIFY(windowColour != QColor(Qt::red));

    host.tabIn();
    // With the change switched off, red stays both on entering and after leaving.
    QCOMPARE(host.box()->palette().color(QPalette::Base), change ? focusColour : QColor(Qt::red));
    QTest::keyClick(host.box(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), host.after);
    // Not back to red: the window colour, as the older control did.
    QCOMPARE(host.text->backColor(), change ? windowColour : QColor(Qt::red));
}

void tst_UsrText::mouseEventsInOrder()
{
    Host host;
    QVERIFY(host.show());
    QStringList events;
    // Coordinates arrive in twips at 15 to the pixel, so the click at x = 4 is reported as 60.
    connect(host.text, &UsrText::MouseDown, host.text, [&](short button, short, float x, float) {
        events << QStringLiteral("MouseDown %1 %2").arg(button).arg(x);
    });
    connect(host.text, &UsrText::MouseUp, host.text, [&](short button, short, float, float) {
        events << QStringLiteral("MouseUp %1").arg(button);
    });
    connect(host.text, &UsrText::Click, host.text, [&] { events << QStringLiteral("Click"); });
    connect(host.text, &UsrText::DblClick, host.text,
            [&] { events << QStringLiteral("DblClick"); });

    QTest::mouseClick(host.box(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 5));
    QCOMPARE(events, QStringList({"MouseDown 1 60", "MouseUp 1", "Click"}));
    // A mouse click alone gives the box the focus; this test never tabs in.
    QCOMPARE(QApplication::focusWidget(), host.box());

    // A double click as the window system delivers it: press, release, press,
    // double click, release. Its first release gave the one Click.
    events.clear();
    QTest::mouseClick(host.box(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 5));
    QTest::mousePress(host.box(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 5));
    // On a widget this sends just the double-click event, so the press before it and the release
    // after it need calls of their own.
    QTest::mouseDClick(host.box(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 5));
    QTest::mouseRelease(host.box(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 5));
    // The second press gives MouseDown, but the double click itself gives DblClick without another
    // MouseDown, and the last release gives MouseUp without a second Click.
    QCOMPARE(events, QStringList({"MouseDown 1 60", "MouseUp 1", "Click", "MouseDown 1 60",
                                  "DblClick", "MouseUp 1"}));
}

void tst_UsrText::heightAtLeast300Twips_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("expected");

    // Heights are in pixels and the row names in twips: 8 x 15 = 120 is raised to the minimum of
    // 20 pixels, 20 x 15 = 300 is exactly the minimum, and 500 / 15 rounds to 33, which is kept.
    QTest::newRow("120_twips") << 8 << 20;
    QTest::newRow("300_twips") << 20 << 20;
    QTest::newRow("500_twips") << 33 << 33;
}

void tst_UsrText::heightAtLeast300Twips()
{
    QFETCH(int, height);
    QFETCH(int, expected);
    QWidget form;
    auto *text = new UsrText(&form);
    text->setGeometry(10, 10, 97, height);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(text->height(), expected);
    // The inner box starts at the control's own corner and takes on the corrected height, so no
    // strip of the control is left uncovered; the width of 97 is not changed.
    QCOMPARE(text->txtText1()->geometry(), QRect(0, 0, 97, expected));
}

// This test has a main() of its own and so forms a separate program, which is why its Host can
// share a name with the struct in the combo test.
QTEST_MAIN(tst_UsrText)
#include "tst_usrtext.moc"
