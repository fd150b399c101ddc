#pragma once

#include "DbConnection.h"

#include <QFileDevice>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

// Checks a result and, when it fails, prints the database's reason.
#define QVERIFY_DB(ok, error) QVERIFY2(ok, qPrintable((error).message))

// A file's contents as a SHA-256, to tell whether the file changed; empty
// when it cannot be read.
QByteArray FileDigest(const QString &path);

// The permissions the program gives a new file of the shop's data under the
// process's file-creation mask: ShopFilePermissions less what the mask withholds.
QFileDevice::Permissions MaskedShopPermissions();
// Sets the process's file-creation mask (as the octal number umask takes);
// returns the one before.
int SetFileCreationMask(int mask);

// A fresh database for one test: Data.mdb with the program's schema in a new
// temporary folder. When the tests run against a server (VELLOMAR_TEST_SERVER
// names the state folder of pgcluster.sh), a new database on that server
// instead, dropped again by the destructor. With AsProgramFolder that folder becomes the program
// folder, so CurrentDb() finds the file for real; the destructor then releases
// CurrentDb and restores the program folder.
class TestDb
{
public:
    enum Mode { Standalone, AsProgramFolder };

    explicit TestDb(Mode mode = Standalone);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    bool isValid() const { return m_connection != nullptr; }
    bool isServer() const { return !m_server.isEmpty(); }
    // The connection string of the test server's maintenance database; empty
    // when the tests run on files.
    static QString serverConnection();
    // What opens this database: the server's connection string, or the file.
    QString target() const;
    QString path() const;   // the Data.mdb file
    QString folder() const; // its folder, ending without a separator

    // The connection that created the file; separate from CurrentDb.
    DbConnection &connection() { return *m_connection; }

    // Runs a statement on that connection; prints the reason and returns false
    // when it fails.
    bool exec(const QString &sql, const QVariantList &params = {});
    // The first column of the first row, as the engine returns it; null when
    // there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Every row of a query as text cells, "|"-joined; for comparing whole tables.
    QStringList dump(const QString &sql);

    // A user row of this level and permission string (null: none) under name,
    // replacing one of that name, and the session of that user logged in, as
    // the login fills it. The checks of the rights read that row.
    bool signIn(const QString &level, const QString &purView,
                const QString &name = QStringLiteral("admin"));
    // The session of the stored user name logged in, as the login fills it.
    bool signInAs(const QString &name);

    // Another copy holding the database, as long as the Hold lives or until
    // its reset(). Invalid, with the reason printed, when that fails.
    class Hold
    {
    public:
        Hold() = default;
        Hold(Hold &&) = default;
        Hold &operator=(Hold &&) = default;
        ~Hold() { reset(); }
        bool isValid() const { return m_reader.isValid() || m_holder; }
        void reset();

    private:
        friend class TestDb;
        DbStatement m_reader;
        std::shared_ptr<DbConnection> m_holder; // in a transaction until reset
    };
    // A copy in the middle of reading the table: no other connection commits
    // a write to it meanwhile. On a file a read kept open on this connection
    // (the table must have a row); on a server another connection's lock on
    // the table.
    Hold holdRead(const QString &table);
    // A copy that holds everything: no other connection reads or writes
    // meanwhile. On a file this connection's exclusive transaction; on a
    // server another connection's lock on every table of the program.
    Hold holdEverything();

    // What the stock ledger finds wrong, each as StockLedger::describe puts it;
    // the reason alone when it cannot be read.
    QStringList ledgerDiscrepancies();

private:
    QTemporaryDir m_dir;
    Mode m_mode;
    std::shared_ptr<DbConnection> m_connection;
    QString m_server;   // the maintenance connection, on a server
    QString m_database; // the database made for this test, on a server
};

// Waits on its own connection to the server at target until the server shows
// the backend of that process id waiting for a lock (at most about ten
// seconds), so that a case acts only once a statement is blocked.
void WaitUntilWaitingForLock(const QString &target, qint64 backend);
