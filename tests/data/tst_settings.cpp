/*
 * Exercises ReadIni and WriteIni on UserDefault.ini and checks both the values they return and the
 * raw bytes they leave on disk. Before each test init makes a new temporary directory and points
 * the application folder at it, so a test starts without a settings file; cleanup lets go of the
 * folder and then deletes it. Tests that need a certain encoding or layout place it with
 * writeIniBytes, go through the public functions, and look at the outcome with iniBytes. The _data
 * slots supply the rows for the test of the same name.
 */
#include "ScriptedDesktop.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void absentFileGivesDefault();
    void valuesRoundTripWhole_data();
    void valuesRoundTripWhole();
    void namesMatchInAnyLetterCase();
    void writeKeepsOtherSectionsAndLines();
    void legacyGb18030FileIsRead();
    void oneLegacyLineLeavesTheUtf8LinesAsTheyAre();
    void lineInNoEncodingIsNeverWrittenBackGarbled();
    void utf16FileWithByteOrderMark_data();
    void utf16FileWithByteOrderMark();
    void hugeFileIsToldAndLeftAlone();
    void unwritableFolderIsIgnored();
    void appFolderEndsInOneSeparator_data();
    void appFolderEndsInOneSeparator();

private:
    // Needs m_dir, so it may be called between init and cleanup and not after cleanup has reset
    // the pointer.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("UserDefault.ini")); }
    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        // A file that is absent or cannot be opened reads as empty here, the same as a file of no
        // bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeIniBytes(const QByteArray &bytes)
    {
        QFile file(iniPath());
        // A failing QVERIFY leaves just this helper: the test is marked as failed, but its body
        // runs on. WriteOnly truncates, so the bytes replace the whole file, and the QFile
        // destructor flushes them before the caller reads.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Settings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetAppFolderForTesting(m_dir->path());
}

void tst_Settings::cleanup()
{
    // The folder is changed before the directory goes, so the settings code is not left pointing
    // at a deleted path.
    SetAppFolderForTesting(QString());
    m_dir.reset();
}

void tst_Settings::absentFileGivesDefault()
{
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), QString());
    QVERIFY2(!QFile::exists(iniPath()), "reading must not create the file");
}

void tst_Settings::valuesRoundTripWhole_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("chinese") << QStringLiteral("张三李四");
    QTest::newRow("hundred_chars") << QString(100, u'a');
    // 22 + 270 + 9 = 301 characters, so a reader with a fixed path buffer of 260 would cut it.
    QTest::newRow("long_path") << u"/mnt/fileserver/share/"_qs + QString(270, u'd') +
                                      u"/Data.mdb"_qs;
    QTest::newRow("chinese_past_78_bytes") << QString(40, u'书'); // 120 bytes in UTF-8
    // The stored line is UserName=a=b=c: it has to be split at its first equals sign, the others
    // belong to the value.
    QTest::newRow("equals_sign_inside") << QStringLiteral("a=b=c");
}

void tst_Settings::valuesRoundTripWhole()
{
    QFETCH(QString, value);
    WriteIni(QStringLiteral("UserName"), value);
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), value);
    // Writing over an existing entry has to replace it whole; after the 301-character row no tail
    // of the old value may follow the new one.
    WriteIni(QStringLiteral("UserName"), QStringLiteral("second"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("second"));
}

void tst_Settings::namesMatchInAnyLetterCase()
{
    // Section and key differ in case from the names asked for, and the spaces around the equals
    // sign and after the value must not become part of the value.
    writeIniBytes("[userdefault]\r\nUSERNAME = 王五 \r\n");
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("王五"));
    WriteIni(QStringLiteral("username"), QStringLiteral("赵六"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("赵六"));
    // The section is found as it is spelled in the file; one count of each name shows that the
    // write replaced the line and added neither a second section nor a second key.
    QCOMPARE(iniBytes().count("[userdefault]"), 1);
    QCOMPARE(iniBytes().toLower().count("username"), 1);
}

void tst_Settings::writeKeepsOtherSectionsAndLines()
{
    // The same key stands in [Other], ahead of the right section, and [Tail] follows it: a search
    // that ignores sections would change the wrong line, and a line added at the end of the file
    // would fall into [Tail].
    writeIniBytes("; kept comment\r\n[Other]\r\nUserName=other\r\n\r\n[UserDefault]\r\n"
                  "DataBaseFilePath=/srv/Data.mdb\r\n\r\n[Tail]\r\nx=1\r\n");
    WriteIni(QStringLiteral("UserName"), QStringLiteral("admin2"));
    const QByteArray bytes = iniBytes();
    QVERIFY(bytes.startsWith("; kept comment\r\n[Other]\r\nUserName=other\r\n"));
    QVERIFY(bytes.contains("[Tail]\r\nx=1"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("admin2"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), QStringLiteral("/srv/Data.mdb"));
    const qsizetype section = bytes.indexOf("[UserDefault]");
    const qsizetype written = bytes.indexOf("UserName=admin2");
    QVERIFY(written > section && written < bytes.indexOf("[Tail]"));
}

void tst_Settings::legacyGb18030FileIsRead()
{
    QStringEncoder gb18030("GB18030");
    // Encoders asked for by name outside Qt's built-in set depend on how Qt was built, so a
    // missing one is told here and not as a wrong value further down.
    QVERIFY(gb18030.isValid());
    const QString path = QStringLiteral("D:\\书店\\数据\\Data.mdb");
    writeIniBytes("[UserDefault]\r\nUserName=" + QByteArray(gb18030(QStringLiteral("管理员"))) +
                  "\r\nDataBaseFilePath=" + QByteArray(gb18030(path)) + "\r\n");
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("管理员"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), path);

    // A rewrite keeps both values and stores UTF-8 from then on.
    WriteIni(QStringLiteral("UserName"), QStringLiteral("收银员"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), path);
    QVERIFY(iniBytes().contains(QStringLiteral("收银员").toUtf8()));
}

void tst_Settings::oneLegacyLineLeavesTheUtf8LinesAsTheyAre()
{
    QStringEncoder gb18030("GB18030");
    const QString path = QStringLiteral("/mnt/书店/数据/Data.mdb");
    // One line in GB18030 and one in UTF-8: a single choice of encoding for the whole file would
    // garble one of the two, so the choice has to be made line by line.
    writeIniBytes("[UserDefault]\r\nUserName=" + QByteArray(gb18030(QStringLiteral("管理员"))) +
                  "\r\nDataBaseFilePath=" + path.toUtf8() + "\r\n");
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), path);
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("管理员"));
    WriteIni(QStringLiteral("UserName"), QStringLiteral("收银员"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), path);
    // Compared as bytes: the write of UserName must leave the neighbouring UTF-8 line exactly as
    // it was.
    QVERIFY(iniBytes().contains("DataBaseFilePath=" + path.toUtf8() + "\r\n"));
}

void tst_Settings::lineInNoEncodingIsNeverWrittenBackGarbled()
{
    // Neither UTF-8 nor GB18030: a lone lead byte and a byte no code page uses.
    const QByteArray unreadable = QByteArray("UserName=\x81 \xFF\xFE");
    writeIniBytes("[UserDefault]\r\n" + unreadable + "\r\nDataBaseFilePath=/srv/Data.mdb\r\n");
    // A value that cannot be decoded counts as absent, so the default comes back, while the
    // readable line after it still gives its value.
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), QStringLiteral("/srv/Data.mdb"));
    WriteIni(QStringLiteral("DataBaseFilePath"), QStringLiteral("/srv/新/Data.mdb"));
    QVERIFY2(iniBytes().contains("\r\n" + unreadable + "\r\n"), iniBytes().toHex().constData());
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), QStringLiteral("/srv/新/Data.mdb"));
    // Written anew, the value is readable again.
    WriteIni(QStringLiteral("UserName"), QStringLiteral("王五"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("王五"));
    // The byte 0xFF occurs in no UTF-8 text, so its absence shows that the new line took the place
    // of the unreadable one.
    QVERIFY(!iniBytes().contains("\xFF"));
}

void tst_Settings::utf16FileWithByteOrderMark_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("little_endian") << int(QStringConverter::Utf16LE);
    QTest::newRow("big_endian") << int(QStringConverter::Utf16BE);
}

void tst_Settings::utf16FileWithByteOrderMark()
{
    QFETCH(int, encoding);
    // An encoder writes no byte order mark unless this flag asks for it; the first two bytes of
    // the result are compared again after the rewrite.
    QStringEncoder utf16(QStringConverter::Encoding(encoding), QStringEncoder::Flag::WriteBom);
    const QString path = QStringLiteral("D:\\书店\\Data.mdb");
    const QByteArray bytes =
        utf16(QStringLiteral("[UserDefault]\r\nUserName=张三\r\nDataBaseFilePath=") + path +
              QStringLiteral("\r\n"));
    writeIniBytes(bytes);
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("张三"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), path);
    // A rewrite keeps the file as it was written, mark included.
    WriteIni(QStringLiteral("UserName"), QStringLiteral("李四"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("李四"));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), path);
    QCOMPARE(iniBytes().left(2), bytes.left(2));
}

void tst_Settings::hugeFileIsToldAndLeftAlone()
{
    ScriptedDesktop desktop;
    QByteArray bytes = "[UserDefault]\r\nUserName=big\r\n";
    // 3 << 20 is 3145728 bytes in one line, enough for the reader to refuse the file although a
    // valid UserName stands at its start.
    bytes += QByteArray(3 << 20, 'x');
    writeIniBytes(bytes);
    // Twenty refused reads and one refused write must together leave a single notice.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")),
                 QStringLiteral("admin"));
    WriteIni(QStringLiteral("UserName"), QStringLiteral("王五"));
    QCOMPARE(iniBytes(), bytes);
    // The notice is kept for the start-up to tell, once; the settings reader
    // itself shows nothing.
    QVERIFY(desktop.prompts.isEmpty());
    // Taking the notices empties the list, so the second call finds nothing left.
    const QStringList told = TakeSettingsNotices();
    QVERIFY(TakeSettingsNotices().isEmpty());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("默认设置")), qPrintable(told.first()));
    QVERIFY2(told.first().contains(QDir::toNativeSeparators(iniPath())), qPrintable(told.first()));
}

void tst_Settings::unwritableFolderIsIgnored()
{
    // The parent folders do not exist either. The write has to fail quietly, and the default read
    // afterwards shows that the value is not kept in memory instead.
    SetAppFolderForTesting(m_dir->filePath(QStringLiteral("no/such/folder")));
    WriteIni(QStringLiteral("UserName"), QStringLiteral("lost"));
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
}

void tst_Settings::appFolderEndsInOneSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The root already is its own separator; adding one more would give "//".
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("plain") << QStringLiteral("/opt/vellomar") << QStringLiteral("/opt/vellomar/");
    QTest::newRow("trailing") << QStringLiteral("/opt/vellomar/")
                              << QStringLiteral("/opt/vellomar/");
}

void tst_Settings::appFolderEndsInOneSeparator()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    SetAppFolderForTesting(folder);
    QCOMPARE(AppFolder(), expected);
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
