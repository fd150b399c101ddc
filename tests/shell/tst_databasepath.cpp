/*
 * Checks how the program finds and opens its database, with a temporary program folder, a good
 * database elsewhere and a scripted desktop in place of the person. GetDatabasePath() looks for
 * Data.mdb in the program folder, then at the path in the settings file, then asks until it gets a
 * usable file or no answer. OpenCurrentDb() adds the telling and asking when the file found cannot
 * be opened, while CurrentDb() opens silently or stays closed with an error. The open database is
 * kept in the session, so a test that wants a fresh attempt calls ClearSession() first.
 */
#include "DatabaseLocation.h"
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

#include <functional>
#include <utility>

// Locating Data.mdb (program folder, settings file, prompt) and what the
// start-up tells the person when the file it finds cannot be opened or is
// busy; the database object itself never asks.
class tst_DatabasePath : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void programFolderWinsAndTheSettingsFileIsLeftAlone();
    void storedPathIsUsedWithoutAPrompt();
    void staleStoredPathPromptsWithTheSamplePath();
    void wrongAnswerIsProposedAgainAndOnlyTheAcceptedPathIsWritten();
    void emptyAnswerEndsTheProgramAndWritesNothing();
    void currentDbOpensTheFileItFinds();
    void fileThatCannotBeOpenedIsToldAndAskedAgain_data();
    void fileThatCannotBeOpenedIsToldAndAskedAgain();
    void promptRefusesAFileThatIsNoDatabase();
    void busyFileOffersRetryNotAnotherPlace();
    void databaseObjectAsksNothing();

private:
    QString iniPath() const { return m_program->filePath(QStringLiteral("UserDefault.ini")); }
    QByteArray iniBytes() const
    {
        // A missing file reads as empty, just like one with nothing in it.
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_program;
    // A good database outside the program folder, the one the person names in the end.
    std::unique_ptr<TestDb> m_elsewhere;
    // The double of the desktop, with a step run before each box is answered.
    class HookedDesktop : public ScriptedDesktop
    {
    public:
        std::function<void()> beforeAnswer;
        int messageBox(const QString &prompt, const QString &title, int code) override
        {
            // The step is taken out before it is run, so it happens for one box only. It runs
            // ahead of the answer, so what it changes is in force when the caller acts on that
            // answer.
            if (beforeAnswer)
                std::exchange(beforeAnswer, nullptr)();
            return ScriptedDesktop::messageBox(prompt, title, code);
        }
    };
    std::unique_ptr<HookedDesktop> m_desktop;
};

namespace {
const QString Prompt = QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");

// What the prompt proposes as long as the person has given no answer: a network path in the
// spelling of the platform.
QString samplePath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\fileserver\\share\\Data.mdb");
#else
    return QStringLiteral("/mnt/fileserver/share/Data.mdb");
#endif
}
} // namespace

void tst_DatabasePath::init()
{
    m_desktop = std::make_unique<HookedDesktop>();
    m_program = std::make_unique<QTemporaryDir>();
    QVERIFY(m_program->isValid());
    SetAppFolderForTesting(m_program->path());
    m_elsewhere = std::make_unique<TestDb>();
    QVERIFY(m_elsewhere->isValid());
}

// The session goes first, so that the current database is closed before the folders with its file
// are removed.
void tst_DatabasePath::cleanup()
{
    ClearSession();
    SetAppFolderForTesting(QString());
    m_elsewhere.reset();
    m_program.reset();
    m_desktop.reset();
}

void tst_DatabasePath::programFolderWinsAndTheSettingsFileIsLeftAlone()
{
    TestDb local;
    QVERIFY(QFile::copy(local.path(), m_program->filePath(QStringLiteral("Data.mdb"))));
    // The stored path is good as well, so only the order of the search decides.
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
    // The blanks around the typed path have to be cut off: both the returned and the stored path
    // are compared without them.
    m_desktop->inputs << QStringLiteral("  ") + m_elsewhere->path() + QStringLiteral("  ");
    QCOMPARE(GetDatabasePath(), m_elsewhere->path());
    QCOMPARE(m_desktop->prompts.size(), 1);
    const ScriptedDesktop::Prompt &p = m_desktop->prompts.first();
    QCOMPARE(p.kind, ScriptedDesktop::Prompt::Input);
    QCOMPARE(p.text, Prompt);
    QCOMPARE(p.title, QStringLiteral("-2007 "));
    // The sample is proposed, not the stored path that led nowhere.
    QCOMPARE(p.proposed, samplePath());
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), m_elsewhere->path());
    QVERIFY(!m_desktop->ended());
}

void tst_DatabasePath::wrongAnswerIsProposedAgainAndOnlyTheAcceptedPathIsWritten()
{
    const QString wrong = m_program->filePath(QStringLiteral("wrong-place/Data.mdb"));
    // Two answers make three boxes: question, notice, question. The second question proposes the
    // rejected answer, so that the person can correct it instead of typing it again.
    m_desktop->inputs << wrong << m_elsewhere->path();
    QCOMPARE(GetDatabasePath(), m_elsewhere->path());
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
    // The first answer is a file that does not exist. The second is only blanks, which counts as
    // no answer and ends the asking.
    m_desktop->inputs << QStringLiteral("/nowhere/Data.mdb") << QStringLiteral("   ");
    QCOMPARE(GetDatabasePath(), QString());
    QVERIFY(m_desktop->ended());
    // Asks for the file itself, because iniBytes() gives the same result for a missing and an
    // empty one.
    QVERIFY(!QFile::exists(iniPath()));

    // Through the start-up: the process ends, no message, and every statement fails.
    m_desktop->clear();
    // No answer is queued any more, so this prompt ends without a path too.
    QVERIFY(!OpenCurrentDb().isOpen());
    QVERIFY(m_desktop->ended());
    QVERIFY(m_desktop->messageTexts().isEmpty());
    QVERIFY(!CurrentDb().OpenRecordset(QStringLiteral("select * from tblUser")));
    QCOMPARE(CurrentDb().lastError().kind, DbError::NotOpen);
}

void tst_DatabasePath::currentDbOpensTheFileItFinds()
{
    ClearSession();
    // This database takes the place of the program folder from init(), so its file is found
    // without settings or prompt.
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(
        db.exec(QStringLiteral("INSERT INTO tblUser (UserName, UserLevel) VALUES ('admin', 1)")));
    QVERIFY(!HasCurrentDb());
    // CurrentDb() opens the database on first use; HasCurrentDb() only tells whether that has
    // happened.
    auto rs = CurrentDb().OpenRecordset(QStringLiteral("Select * from tblUser Where UserName=?"),
                                        CursorType::Keyset, LockType::Optimistic,
                                        {QStringLiteral("admin")});
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QVERIFY(HasCurrentDb());
    QCOMPARE(QDir::cleanPath(CurrentDb().path()), QDir::cleanPath(db.path()));
    ClearSession();
    QVERIFY(!HasCurrentDb());
    // A record set that outlives its connection fails instead of crashing.
    QVERIFY(rs->addNew());
    QVERIFY(!rs->update());
    QCOMPARE(rs->lastError().kind, DbError::NotOpen);
}

void tst_DatabasePath::fileThatCannotBeOpenedIsToldAndAskedAgain_data()
{
    QTest::addColumn<bool>("stored"); // in the settings file, else Data.mdb of the program folder
    // kind says how the file is spoiled; reason is a piece of text that the message has to
    // contain, so that the person learns the cause.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("jet_file") << false << "jet" << QStringLiteral("Jet");
    QTest::newRow("not_a_database") << false << "text" << QStringLiteral("不是本程序的数据库");
    QTest::newRow("unreadable") << false << "unreadable" << QStringLiteral("读取");
    QTest::newRow("stored_text_file") << true << "text" << QStringLiteral("不是本程序的数据库");
    QTest::newRow("stored_folder") << true << "folder" << QStringLiteral("文件夹");
    QTest::newRow("stored_read_only") << true << "readonly" << QStringLiteral("只读");
    QTest::newRow("stored_unreadable") << true << "unreadable" << QStringLiteral("读取");
}

void tst_DatabasePath::fileThatCannotBeOpenedIsToldAndAskedAgain()
{
    QFETCH(bool, stored);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = stored ? m_program->filePath(QStringLiteral("elsewhere/shop.mdb"))
                                : m_program->filePath(QStringLiteral("Data.mdb"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QByteArray content;
    if (kind == u"jet") {
        // A page of zero bytes with a Jet header on top. The length is given as 19, 4 bytes and 15
        // characters, because the header contains zero bytes, at which a plain C string would end.
        content = QByteArray(4096, '\0');
        content.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    } else if (kind == u"text") {
        content = QByteArray("hello\n").repeated(50);
    }
    // The folder is created under the very name where a file is expected. content stays empty for
    // it and for the two permission kinds, which get a good database that may only be read or only
    // be written.
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else {
        QVERIFY(QFile::copy(m_elsewhere->path(), path));
        QVERIFY(QFile::setPermissions(path,
                                      kind == u"readonly" ? QFile::ReadOwner : QFile::WriteOwner));
    }
    if (stored)
        WriteIni(QStringLiteral("DataBaseFilePath"), path);
    // The size can be asked even of a file that may not be read, so it can show for these rows too
    // that the file was left alone.
    const qint64 size = QFileInfo(path).size();

    // Told why, asked again with the bad path proposed, and the right file opens.
    m_desktop->inputs << m_elsewhere->path();
    QVERIFY(OpenCurrentDb().isOpen());
    QCOMPARE(m_desktop->prompts.size(), 2);
    const ScriptedDesktop::Prompt &told = m_desktop->prompts.first();
    QCOMPARE(told.kind, ScriptedDesktop::Prompt::Message);
    QVERIFY2(told.text.contains(QDir::toNativeSeparators(path)), qPrintable(told.text));
    QVERIFY2(told.text.contains(reason), qPrintable(told.text));
    QCOMPARE(told.title, QStringLiteral("Vellomar-2007 "));
    QCOMPARE(told.code, int(Desktop::Information));
    QCOMPARE(m_desktop->prompts.at(1).kind, ScriptedDesktop::Prompt::Input);
    QCOMPARE(m_desktop->prompts.at(1).proposed, path);
    // In the rows where stored is false, the bad Data.mdb still lies in the program folder, where
    // the search looks first. The answer is opened all the same, so the search is not simply begun
    // again.
    QCOMPARE(QDir::cleanPath(CurrentDb().path()), QDir::cleanPath(m_elsewhere->path()));
    QCOMPARE(ReadIni(QStringLiteral("DataBaseFilePath")), m_elsewhere->path());
    QVERIFY(!m_desktop->ended());

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFileInfo(path).size(), size);
    // Files written from content are compared byte for byte, the others by size alone.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

void tst_DatabasePath::promptRefusesAFileThatIsNoDatabase()
{
    const QString text = m_program->filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a database\n");
    // Closed so that the text is on disk when the prompt looks into the file.
    f.close();
    m_desktop->inputs << text << m_elsewhere->path();
    QCOMPARE(GetDatabasePath(), m_elsewhere->path());
    // It is not enough that the named file exists: its content is looked at, the refusal gives the
    // reason, and the path is proposed again.
    QCOMPARE(m_desktop->prompts.size(), 3);
    QVERIFY2(m_desktop->prompts[1].text.contains(QStringLiteral("不是本程序的数据库")),
             qPrintable(m_desktop->prompts[1].text));
    QCOMPARE(m_desktop->prompts[2].proposed, text);
    QVERIFY(!iniBytes().contains("notes.txt"));
}

void tst_DatabasePath::busyFileOffersRetryNotAnotherPlace()
{
    // The file is right there, another program holds it: 重试 tries it again,
    // 取消 goes back; no prompt for another location, nothing written.
    WriteIni(QStringLiteral("DataBaseFilePath"), m_elsewhere->path());
    const QByteArray before = iniBytes();
    TestDb::Hold holder = m_elsewhere->holdEverything();
    QVERIFY(holder.isValid());
    // Retry meets the same lock and brings up the second box; Cancel ends the asking. Both boxes
    // are messages, so no other location was asked for.
    m_desktop->answers = {Desktop::Retry, Desktop::Cancel};
    clsCurrentDb &db = OpenCurrentDb();
    QVERIFY(!db.isOpen());
    QCOMPARE(db.lastError().kind, DbError::Busy);
    QCOMPARE(m_desktop->prompts.size(), 2);
    for (const ScriptedDesktop::Prompt &p : std::as_const(m_desktop->prompts)) {
        QCOMPARE(p.kind, ScriptedDesktop::Prompt::Message);
        QCOMPARE(p.code, Desktop::Question | Desktop::RetryCancel);
        QVERIFY2(p.text.contains(QDir::toNativeSeparators(m_elsewhere->path())) &&
                     p.text.contains(QStringLiteral("另一个程序")),
                 qPrintable(p.text));
    }
    // Cancel leaves the program running, with a closed database whose error is Busy.
    QVERIFY(!m_desktop->ended());
    QCOMPARE(iniBytes(), before);

    // The other program lets go while the box is up: 重试 opens the file.
    ClearSession();
    m_desktop->clear();
    // The lock goes after the first attempt has failed and before Retry is returned, so the second
    // attempt succeeds and there is just one box.
    m_desktop->beforeAnswer = [&] { holder.reset(); };
    m_desktop->answers = {Desktop::Retry};
    QVERIFY(OpenCurrentDb().isOpen());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts.first().code, Desktop::Question | Desktop::RetryCancel);
}

void tst_DatabasePath::databaseObjectAsksNothing()
{
    // Nothing to find, and a file that is no database: the database object
    // stays closed with the reason, and never prompts or tells.
    QVERIFY(!CurrentDb().isOpen());
    QCOMPARE(CurrentDb().lastError().kind, DbError::CannotOpen);
    QVERIFY2(CurrentDb().lastError().message.contains(QStringLiteral("Data.mdb")),
             qPrintable(CurrentDb().lastError().message));
    // Forgets the failed attempt, so that the file written next is looked at.
    ClearSession();
    QFile f(m_program->filePath(QStringLiteral("Data.mdb")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    QVERIFY(!CurrentDb().isOpen());
    QVERIFY2(CurrentDb().lastError().message.contains(QStringLiteral("不是本程序的数据库")),
             qPrintable(CurrentDb().lastError().message));
    QVERIFY(m_desktop->prompts.isEmpty());
    QVERIFY(!m_desktop->ended());
}

// No window is needed, because the scripted desktop answers the boxes itself.
QTEST_GUILESS_MAIN(tst_DatabasePath)
#include "tst_databasepath.moc"
