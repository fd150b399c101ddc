#include "Settings.h"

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
    void unwritableFolderIsIgnored();
    void appFolderEndsInOneSeparator_data();
    void appFolderEndsInOneSeparator();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("UserDefault.ini")); }
    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeIniBytes(const QByteArray &bytes)
    {
        QFile file(iniPath());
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
    QTest::newRow("long_path") << u"/mnt/fileserver/share/"_qs + QString(270, u'd') + u"/Data.mdb"_qs;
    QTest::newRow("chinese_past_78_bytes") << QString(40, u'书'); // 120 bytes in UTF-8
    QTest::newRow("equals_sign_inside") << QStringLiteral("a=b=c");
}

void tst_Settings::valuesRoundTripWhole()
{
    QFETCH(QString, value);
    WriteIni(QStringLiteral("UserName"), value);
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), value);
    WriteIni(QStringLiteral("UserName"), QStringLiteral("second"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("second"));
}

void tst_Settings::namesMatchInAnyLetterCase()
{
    writeIniBytes("[userdefault]\r\nUSERNAME = 王五 \r\n");
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("王五"));
    WriteIni(QStringLiteral("username"), QStringLiteral("赵六"));
    QCOMPARE(ReadIni(QStringLiteral("UserName")), QStringLiteral("赵六"));
    QCOMPARE(iniBytes().count("[userdefault]"), 1);
    QCOMPARE(iniBytes().toLower().count("username"), 1);
}

void tst_Settings::writeKeepsOtherSectionsAndLines()
{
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

void tst_Settings::unwritableFolderIsIgnored()
{
    SetAppFolderForTesting(m_dir->filePath(QStringLiteral("no/such/folder")));
    WriteIni(QStringLiteral("UserName"), QStringLiteral("lost"));
    QCOMPARE(ReadIni(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
}

void tst_Settings::appFolderEndsInOneSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("plain") << QStringLiteral("/opt/vellomar") << QStringLiteral("/opt/vellomar/");
    QTest::newRow("trailing") << QStringLiteral("/opt/vellomar/") << QStringLiteral("/opt/vellomar/");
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
