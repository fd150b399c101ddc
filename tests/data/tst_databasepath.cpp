#include "Desktop.h"
#include "RecordSet.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "Settings.h"
#include "TestDb.h"
#include "clsCurrentDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Locating Data.mdb (program folder, settings file, prompt) and what CurrentDb
// tells the person when the file it finds cannot be opened.
class tst_DatabasePath : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and around each row of a
    // data-driven one, so no row sees the files or prompts of the row before.
    void init();
    void cleanup();

    void programFolderWinsAndTheSettingsFileIsLeftAlone();
    void storedPathIsUsedWithoutAPrompt();
    void staleStoredPathPromptsWithTheSamplePath();
    void wrongAnswerIsProposedAgainAndOnlyTheAcceptedPathIsWritten();
    void emptyAnswerEndsTheProgramAndWritesNothing();
    void currentDbOpensTheFileItFinds();
    void fileThatCannotBeOpenedIsToldOnce_data();
    void fileThatCannotBeOpenedIsToldOnce();

private:
    QString iniPath() const { return m_program->filePath(QStringLiteral("UserDefault.ini")); }
    QByteArray iniBytes() const
    {
        // A settings file that does not exist gives an empty array, the same as an empty file.
        // Comparing raw bytes also catches a rewrite that leaves the stored value the same.
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<TestDb> m_elsewhere;
    std::unique_ptr<ScriptedDesktop> m_desktop;
};

namespace {
const QString Prompt = QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");

QString samplePath()
{
#ifdef Q_OS_WIN
    // The escapes reduce to two leading backslashes and single separators, a Windows network share
    // path.
    return QStringLiteral("\\\\fileserver\\share\\Data.mdb");
#else
    return QStringLiteral("/mnt/fileserver/share/Data.mdb");
#endif
}
} // namespace

void tst_DatabasePath::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_program = std::make_unique<QTemporaryDir>();
    QVERIFY(m_program->isValid());
    // From here on the program folder is the temporary one, so Data.mdb and UserDefault.ini are
    // looked up there and not beside the test binary.
    SetAppFolderForTesting(m_program->path());
    m_elsewhere = std::make_unique<TestDb>();
    QVERIFY(m_elsewhere->isValid());
}

void tst_DatabasePath::cleanup()
{
    // The session goes first: it may hold a connection to a file in m_elsewhere or m_program, and
    // those are deleted just below.
    ClearSession();
    SetAppFolderForTesting(QString());
    m_elsewhere.reset();
    m_program.reset();
    m_desktop.reset();
}

void tst_DatabasePath::programFolderWinsAndTheSettingsFileIsLeftAlone()
{
    TestDb local;
    // Both candidates now exist, one in the program folder and one named by the settings file, so
    // the result shows which has priority.
    QVERIFY(QFile::copy(local.path(), m_program->filePath(QStringLiteral("Data.mdb"))));
    WriteIni(QStringLiteral("DataBaseFilePath"), m_elsewhere->path());
    const QByteArray before = iniBytes();
    QCOMPARE(GetDatabasePath(), AppFolder() + QStringLiteral("Data.mdb"));
    QCOMPARE(iniBytes(), before);
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_DatabasePath::storedPathIsUsedWithoutAPrompt()
{
    WriteIni(QStringLiteral("DataBaseFilePath"), m_elsewhere->path());
    const QByteArray before = iniBytes();
    QCOMPARE(GetDatabasePath(), m_elsewhere->path());
    QCOMPARE(iniBytes(), before);
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_DatabasePath::staleStoredPathPromptsWithTheSamplePath()
{
    WriteIni(QStringLiteral("DataBaseFilePath"),
             m_program->filePath(QStringLiteral("gone/Data.mdb")));
    // The answer is padded with blanks while the expected path has none, so this also covers
    // trimming of what the person types.
    m_desktop->inputs << QStringLiteral("  ") + m_elsewhere->path() + QStringLiteral("  ");
    QCOMPARE(GetDatabasePath(), m_elsewhere->path());
    // A stale stored path leads straight to the question: one prompt and no message before it. The
    // proposal is the sample path, not the stale one.
    QCOMPARE(m_desktop->prompts.size(), 1);
    const ScriptedDesktop::Prompt &p = m_desktop->prompts.first();
    QCOMPARE(p.kind, ScriptedDesktop::Prompt::Input);
    QCOMPARE(p.text, Prompt);
    QCOMPARE(p.title, QStringLiteral("-2007 "));
    QCOMPARE(p.proposed, samplePath());
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), m_elsewhere->path());
    QVERIFY(!m_desktop->ended());
}

void tst_DatabasePath::wrongAnswerIsProposedAgainAndOnlyTheAcceptedPathIsWritten()
{
    const QString wrong = m_program->filePath(QStringLiteral("wrong-place/Data.mdb"));
    m_desktop->inputs << wrong << m_elsewhere->path();
    QCOMPARE(GetDatabasePath(), m_elsewhere->path());
    // Two answers give three prompts: question, message about the wrong path, question again. The
    // second question proposes the rejected answer so that it can be corrected instead of retyped.
    QCOMPARE(m_desktop->prompts.size(), 3);
    QCOMPARE(m_desktop->prompts[0].proposed, samplePath());
    // Between the two questions the person is told which file was not found.
    QCOMPARE(m_desktop->prompts[1].kind, ScriptedDesktop::Prompt::Message);
    QVERIFY2(m_desktop->prompts[1].text.contains(QDir::toNativeSeparators(wrong)),
             qPrintable(m_desktop->prompts[1].text));
    QCOMPARE(m_desktop->prompts[2].kind, ScriptedDesktop::Prompt::Input);
    QCOMPARE(m_desktop->prompts[2].proposed, wrong);
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), m_elsewhere->path());
    QVERIFY(!iniBytes().contains("wrong-place"));
}

void tst_DatabasePath::emptyAnswerEndsTheProgramAndWritesNothing()
{
    // The first answer is rejected as not found; the second is only blanks and counts as empty,
    // which ends the search with an empty path. No settings file exists beforehand, so its absence
    // afterwards proves nothing was written.
    m_desktop->inputs << QStringLiteral("/nowhere/Data.mdb") << QStringLiteral("   ");
    QCOMPARE(GetDatabasePath(), QString());
    QVERIFY(m_desktop->ended());
    QVERIFY(!QFile::exists(iniPath()));

    // Through CurrentDb: the process ends, no message, and every statement fails.
    m_desktop->clear();
    QVERIFY(!CurrentDb().isOpen());
    QVERIFY(m_desktop->ended());
    QVERIFY(m_desktop->messageTexts().isEmpty());
    QVERIFY(!CurrentDb().OpenRecordset(QStringLiteral("select * from tblUser")));
    QCOMPARE(CurrentDb().lastError().kind, DbError::NotOpen);
}

void tst_DatabasePath::currentDbOpensTheFileItFinds()
{
    ClearSession();
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(
        db.exec(QStringLiteral("INSERT INTO tblUser (UserName, UserLevel) VALUES ('admin', 1)")));
    // Filling the table through db leaves the session without a connection; the first CurrentDb
    // call below is what opens it.
    QVERIFY(!HasCurrentDb());
    auto rs = CurrentDb().OpenRecordset(QStringLiteral("Select * from tblUser Where UserName=?"),
                                        CursorType::Keyset, LockType::Optimistic,
                                        {QStringLiteral("admin")});
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QVERIFY(HasCurrentDb());
    // Both sides are cleaned because the same file may be spelled with different separators or
    // redundant parts.
    QCOMPARE(QDir::cleanPath(CurrentDb().path()), QDir::cleanPath(db.path()));
    ClearSession();
    QVERIFY(!HasCurrentDb());
    // A record set that outlives its connection fails instead of crashing.
    QVERIFY(rs->addNew());
    QVERIFY(!rs->update());
    QCOMPARE(rs->lastError().kind, DbError::NotOpen);
}

void tst_DatabasePath::fileThatCannotBeOpenedIsToldOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QByteArray jet(4096, '\0');
    jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    QTest::newRow("jet_file") << jet << QStringLiteral("Jet");
    QTest::newRow("not_a_database")
        << QByteArray("hello\n").repeated(50) << QStringLiteral("不是本程序的数据库");
    QTest::newRow("unreadable") << QByteArray() << QStringLiteral("读取");
}

void tst_DatabasePath::fileThatCannotBeOpenedIsToldOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = m_program->filePath(QStringLiteral("Data.mdb"));
    if (content.isEmpty()) {
        QVERIFY(QFile::copy(m_elsewhere->path(), path));
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QFileInfo before(path);
    const qint64 size = before.size();

    QVERIFY(!CurrentDb().isOpen());
    QVERIFY(!CurrentDb().ExeSql(QStringLiteral("DELETE FROM tblUser")));
    const QStringList messages = m_desktop->messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QDir::toNativeSeparators(path)),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(reason), qPrintable(messages.first()));
    QCOMPARE(m_desktop->prompts.first().title, QStringLiteral("Vellomar-2007 "));
    QCOMPARE(m_desktop->prompts.first().code, int(Desktop::Information));
    QVERIFY(!m_desktop->ended());

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFileInfo(path).size(), size);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// Runs with a core application and no window system, which suffices because the prompts go to the
// scripted desktop. The moc include that follows is needed because the Q_OBJECT class is declared
// in a source file.
QTEST_GUILESS_MAIN(tst_DatabasePath)
#include "tst_databasepath.moc"
