#include "ScanReader.h"
#include "Settings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using Suffix = ScanSettings::Suffix;
Q_DECLARE_METATYPE(Suffix)

namespace {

// A window with a screen that reads scans and a box outside it.
struct Window
{
    QWidget window;
    QWidget *screen = new QWidget(&window);
    QLineEdit *box = new QLineEdit(screen);
    QLineEdit *outside = new QLineEdit(&window);
    ScanReader *reader;
    quint64 clock = 1000;

    explicit Window(const ScanSettings &settings)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(screen);
        layout->addWidget(outside);
        new QVBoxLayout(screen);
        screen->layout()->addWidget(box);
        reader = new ScanReader(screen, settings);
        window.show();
        box->setFocus();
    }

    // One keystroke, gap milliseconds after the one before, as the window
    // system hands it to the window.
    void key(QChar c, int gap, bool autoRepeat = false)
    {
        clock += gap;
        int code = c.unicode();
        QString text = c;
        if (c == u'\n')
            code = Qt::Key_Return, text = QStringLiteral("\r");
        else if (c == u'\t')
            code = Qt::Key_Tab;
        else if (c.isLetter())
            code = c.toUpper().unicode();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, code, Qt::NoModifier, text, autoRepeat);
            event.setTimestamp(clock + (type == QEvent::KeyRelease ? 1 : 0));
            QCoreApplication::sendEvent(window.windowHandle(), &event);
        }
    }
    void type(const QString &keys, int gap)
    {
        for (const QChar c : keys)
            key(c, gap);
    }
};

} // namespace

class tst_ScanReader : public QObject
{
    Q_OBJECT

private slots:
    void scanToldFromTyping_data();
    void scanToldFromTyping();
    void keysOutsideTheScreenPassUntouched();
    void heldDownKeyIsNoScan();
    void settingsFromTheFile_data();
    void settingsFromTheFile();
};

void tst_ScanReader::scanToldFromTyping_data()
{
    QTest::addColumn<Suffix>("suffix");
    // Bursts typed one after the other, each "keys@gap" (ms between its keys);
    // a burst starts a second after the one before.
    QTest::addColumn<QStringList>("bursts");
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("enters"); // Enter keys that reached the box

    const QString code = QStringLiteral("9787111111113");
    QTest::newRow("fast_with_enter")
        << Suffix::Any << QStringList{code + u'\n' + "@3"} << QStringList{code} << QString() << 0;
    QTest::newRow("fast_with_tab")
        << Suffix::Any << QStringList{code + u'\t' + "@3"} << QStringList{code} << QString() << 0;
    QTest::newRow("fast_without_suffix")
        << Suffix::Any << QStringList{code + "@3"} << QStringList{code} << QString() << 0;
    QTest::newRow("uneven_fast_within_gap")
        << Suffix::Any << QStringList{code + "@45"} << QStringList{code} << QString() << 0;
    QTest::newRow("isbn10_with_x") << Suffix::Any << QStringList{QStringLiteral("711111111X\n@3")}
                                   << QStringList{QStringLiteral("711111111X")} << QString() << 0;
    QTest::newRow("two_scans_in_a_row")
        << Suffix::Any << QStringList{code + "\n@3", QStringLiteral("9787222222229@3")}
        << QStringList{code, QStringLiteral("9787222222229")} << QString() << 0;
    QTest::newRow("slow_typing") << Suffix::Any << QStringList{code + u'\n' + "@150"}
                                 << QStringList{} << code << 1;
    QTest::newRow("just_slower_than_gap")
        << Suffix::Any << QStringList{code + "@51"} << QStringList{} << code << 0;
    QTest::newRow("pause_in_the_middle")
        << Suffix::Any << QStringList{QStringLiteral("978711@3"), QStringLiteral("1111113\n@3")}
        << QStringList{} << code << 1;
    QTest::newRow("short_fast_burst") << Suffix::Any << QStringList{QStringLiteral("12\n@3")}
                                      << QStringList{} << QStringLiteral("12") << 1;
    QTest::newRow("suffix_none_leaves_enter")
        << Suffix::None << QStringList{code + "\n@3"} << QStringList{code} << QString() << 1;
    QTest::newRow("suffix_tab_leaves_enter")
        << Suffix::Tab << QStringList{code + "\n@3"} << QStringList{code} << QString() << 1;
    QTest::newRow("suffix_enter_takes_enter")
        << Suffix::Enter << QStringList{code + "\n@3"} << QStringList{code} << QString() << 0;
}

void tst_ScanReader::scanToldFromTyping()
{
    QFETCH(Suffix, suffix);
    QFETCH(QStringList, bursts);
    QFETCH(QStringList, scans);
    QFETCH(QString, boxText);
    QFETCH(int, enters);

    ScanSettings settings;
    settings.suffix = suffix;
    Window w(settings);
    QSignalSpy scanned(w.reader, &ScanReader::scanned);
    QSignalSpy returned(w.box, &QLineEdit::returnPressed);

    for (const QString &burst : bursts) {
        const qsizetype at = burst.lastIndexOf(u'@');
        w.clock += 1000;
        w.key(burst.front(), 0);
        w.type(burst.mid(1, at - 1), burst.mid(at + 1).toInt());
    }
    auto got = [&scanned] {
        QStringList codes;
        for (const QList<QVariant> &args : scanned)
            codes << args.at(0).toString();
        return codes;
    };
    // Whatever is held comes out once the pause is over, and nothing more after.
    QTRY_COMPARE(got(), scans);
    QTRY_COMPARE(w.box->text(), boxText);
    QTest::qWait(settings.maxGapMs + 60);
    QCOMPARE(got(), scans);
    QCOMPARE(w.box->text(), boxText);
    QCOMPARE(returned.size(), enters);
    QVERIFY(w.outside->text().isEmpty());
}

void tst_ScanReader::keysOutsideTheScreenPassUntouched()
{
    Window w{ScanSettings()};
    QSignalSpy scanned(w.reader, &ScanReader::scanned);
    w.outside->setFocus();
    w.type(QStringLiteral("9787111111113"), 3);
    // Not held: each key is in the box as soon as it is handed over.
    QCOMPARE(w.outside->text(), QStringLiteral("9787111111113"));
    QTest::qWait(120);
    QCOMPARE(scanned.size(), 0);
    QVERIFY(w.box->text().isEmpty());
}

void tst_ScanReader::heldDownKeyIsNoScan()
{
    Window w{ScanSettings()};
    QSignalSpy scanned(w.reader, &ScanReader::scanned);
    w.key(u'1', 0);
    for (int i = 0; i < 12; ++i)
        w.key(u'1', 30, true);
    QTRY_COMPARE(w.box->text(), QStringLiteral("1111111111111"));
    QTest::qWait(120);
    QCOMPARE(scanned.size(), 0);
}

void tst_ScanReader::settingsFromTheFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("gap");
    QTest::addColumn<Suffix>("readSuffix");
    QTest::addColumn<int>("readGap");

    QTest::newRow("absent") << QString() << QString() << Suffix::Any << 50;
    QTest::newRow("enter_80") << QStringLiteral("Enter") << QStringLiteral("80") << Suffix::Enter
                              << 80;
    QTest::newRow("tab_lower_case")
        << QStringLiteral("tab") << QStringLiteral("5") << Suffix::Tab << 5;
    QTest::newRow("none_200") << QStringLiteral("None") << QStringLiteral("200") << Suffix::None
                              << 200;
    QTest::newRow("unknown_and_too_long")
        << QStringLiteral("F12") << QStringLiteral("201") << Suffix::Any << 50;
    QTest::newRow("too_short") << QStringLiteral("Auto") << QStringLiteral("4") << Suffix::Any
                               << 50;
    QTest::newRow("not_a_number") << QString() << QStringLiteral("fast") << Suffix::Any << 50;
}

void tst_ScanReader::settingsFromTheFile()
{
    QFETCH(QString, suffix);
    QFETCH(QString, gap);
    QFETCH(Suffix, readSuffix);
    QFETCH(int, readGap);

    QTemporaryDir folder;
    SetAppFolderForTesting(folder.path());
    if (!suffix.isEmpty())
        WriteIni(QStringLiteral("ScanSuffix"), suffix);
    if (!gap.isEmpty())
        WriteIni(QStringLiteral("ScanKeyGap"), gap);
    const ScanSettings settings = ReadScanSettings();
    SetAppFolderForTesting(QString());
    QCOMPARE(settings.suffix, readSuffix);
    QCOMPARE(settings.maxGapMs, readGap);
}

QTEST_MAIN(tst_ScanReader)
#include "tst_scanreader.moc"
