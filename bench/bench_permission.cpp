// What a permission check costs: every guarded action and every guarded write
// reads the logged-in user's row afresh (ReadUserRights, one statement on the
// unique index of UserName). Timed per check on a file and, when
// VELLOMAR_BENCH_SERVER names a server, on a PostgreSQL server, with 1 000 and
// 1 000 000 users, against the bare engine running the same prepared
// statement and reading the same three columns.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "Schema.h"
#include "UserRights.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// Each timed turn makes this many checks, and printFigures divides by the same number, so the
// loops of both sides and that division must keep using this one constant.
constexpr int Checks = 20000;
// The bare loop in onFile reads these columns by position, 0 to 2, so their order matters. The
// server has its own text of the query, since PostgreSQL writes the parameter as $1.
const char UserQuery[] = "SELECT UserLevel, PurView, Password FROM tblUser WHERE UserName = ?";

// The user who is checked: one in the middle of the table.
QString checkedName(qint64 users)
{
    // Integer division: 1 000 users give user500. fillUsers numbers the names from 0, so the name
    // exists as soon as there is one user.
    return QStringLiteral("user%1").arg(users / 2);
}

bool fillUsers(DbConnection &db, qint64 users, QTextStream &out)
{
    DbError error;
    // All rows go into one transaction, so that a million users do not cost a commit each.
    const bool ok = db.transaction(
        [&](DbError *err) {
            // Every user gets level 2 and the same rights text, which is what the bare loops
            // compare with and why programCheck asks for right 2.
            DbStatement insert =
                db.prepare(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, "
                                          "UserLevel, PurView) VALUES (?, ?, ?, 2, ';1;2')"),
                           err);
            for (qint64 i = 0; i < users && insert.isValid(); ++i) {
                const QString n = QString::number(i);
                // The password is only put together as text, with no hashing done, so filling
                // stays quick; the number at the end makes each one different.
                if (!insert.bind({QStringLiteral("user") + n,
                                  QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$salt$hash") + n,
                                  QStringLiteral("id") + n},
                                 err) ||
                    !insert.run(err))
                    return false;
            }
            // A statement that could not be prepared skips the loop altogether; this result turns
            // that into a failure.
            return insert.isValid();
        },
        &error);
    if (!ok)
        out << "cannot fill the users: " << error.message << "\n";
    return ok;
}

LoggedInUser checkedUser(DbConnection &db, qint64 users)
{
    // The mark starts empty and is filled from the password stored in the row, which
    // ReadUserRights is then handed along with the name.
    LoggedInUser user{checkedName(users), {}};
    DbError error;
    DbStatement read =
        db.prepare(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = ?"), &error);
    if (read.isValid() && read.bind({user.userName}, &error) &&
        read.step(&error) == DbStatement::Row)
        user.passwordMark = PasswordMark(read.rawValue(0));
    return user;
}

// The program's check: the read and the decision.
bool programCheck(DbConnection &db, const LoggedInUser &user)
{
    UserRights rights;
    DbError error;
    // The rights are looked at only after a successful read; a failed read counts as no right.
    return ReadUserRights(db, user, &rights, &error) && rights.grants(2);
}

void printFigures(QTextStream &out, const QString &where, qint64 users, double mine, double bare)
{
    // Both times are seconds for a whole turn: 0.1 s / 20 000 checks * 1e6 is 5 µs a check.
    out << where << ", " << users << " users: one check " << mine / Checks * 1e6
        << " µs, the bare prepared statement " << bare / Checks * 1e6 << " µs, "
        << Bench::Ratio(mine, bare) << "\n";
}

void onFile(QTextStream &out, qint64 users)
{
    const QString folder =
        qEnvironmentVariable("VELLOMAR_BENCH_DATA", QStringLiteral("/tmp/vellomar-bench"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/permission-%1.mdb").arg(users);
    DbError error;
    // The database stays in the folder between runs, so a later run with the same number of users
    // opens it instead of building it again.
    std::shared_ptr<DbConnection> db =
        QFile::exists(path) ? DbConnection::open(path, DbConnection::OpenMode::Existing, &error)
                            : Schema::createDatabase(path, &error);
    // The marker file beside the database tells that the users are in it; without it they are
    // filled in, and a failure there ends this size.
    if (!db || (!QFile::exists(path + QStringLiteral(".filled")) && !fillUsers(*db, users, out))) {
        out << "cannot make " << path << ": " << error.message << "\n";
        return;
    }
    // Opening for writing is enough to create the marker. Only its existence is tested, so it may
    // stay empty, and it must come after the filling.
    QFile(path + QStringLiteral(".filled")).open(QIODevice::WriteOnly);
    const LoggedInUser user = checkedUser(*db, users);

    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, UserQuery, -1, &stmt, nullptr);
    // Has to outlive the timed loops: SQLITE_STATIC makes the engine use these bytes in place,
    // without a copy.
    const QByteArray name = user.userName.toUtf8();
    int granted = 0;
    // The order of the two is fixed: best[0] is the program's check and best[1] the bare
    // statement, as printFigures takes them.
    const std::vector<double> best = Bench::BestInTurns(
        5, {[&] {
                for (int i = 0; i < Checks; ++i)
                    granted += programCheck(*db, user);
            },
            [&] {
                for (int i = 0; i < Checks; ++i) {
                    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
                    if (sqlite3_step(stmt) == SQLITE_ROW) {
                        granted += sqlite3_column_int64(stmt, 0) == 2 &&
                                   sqlite3_column_bytes(stmt, 1) > 0 &&
                                   sqlite3_column_bytes(stmt, 2) > 0;
                    }
                    // A statement that has been stepped must be reset before it takes a new
                    // binding; otherwise the next sqlite3_bind_text is refused.
                    sqlite3_reset(stmt);
                }
            }});
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    if (granted == 0)
        out << "the checks found no right: the figures are of nothing\n";
    printFigures(out, QStringLiteral("file"), users, best[0], best[1]);
}

void onServer(QTextStream &out, const QString &server, qint64 users)
{
    const QString name = QStringLiteral("bench_users_%1").arg(users);
    // The database name is appended as one more keyword, so the server must be given in libpq's
    // keyword=value form.
    const QString target = server + QStringLiteral(" dbname=") + name;
    DbError error;
    std::shared_ptr<DbConnection> db = DbConnection::openServer(target, &error);
    if (!db) {
        auto admin = DbConnection::openServer(server, &error);
        // A PostgreSQL connection belongs to one database, so after CREATE DATABASE a new
        // connection to the target is opened before the tables and users are made. The name cannot
        // be a bound parameter there and is put into the text.
        if (!admin || !admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name), {}, &error) ||
            !(db = DbConnection::openServer(target, &error)) || !Schema::create(*db, &error) ||
            !fillUsers(*db, users, out)) {
            out << "cannot make " << name << ": " << error.message << "\n";
            return;
        }
    }
    const LoggedInUser user = checkedUser(*db, users);

    const QByteArray info = target.toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is printed before PQfinish, which is due
        // even when connecting failed.
        out << PQerrorMessage(conn) << "\n";
        PQfinish(conn);
        return;
    }
    // Prepared once under a name that lasts as long as the connection; the parameter's type is
    // left to the server.
    PQclear(PQprepare(conn, "user",
                      "SELECT userlevel, purview, password FROM tbluser WHERE username = $1", 1,
                      nullptr));
    const QByteArray userName = user.userName.toUtf8();
    const char *values[] = {userName.constData()};
    int granted = 0;
    const std::vector<double> best = Bench::BestInTurns(
        3, {[&] {
                for (int i = 0; i < Checks; ++i)
                    granted += programCheck(*db, user);
            },
            [&] {
                for (int i = 0; i < Checks; ++i) {
                    // The final 0 asks for text results, which is why the level is compared with
                    // the string "2" below.
                    PGresult *result = PQexecPrepared(conn, "user", 1, values, nullptr, nullptr, 0);
                    granted +=
                        PQntuples(result) == 1 && QByteArrayView(PQgetvalue(result, 0, 0)) == "2";
                    // Each execution returns a result of its own that libpq does not free, so
                    // without this the memory would grow with every check.
                    PQclear(result);
                }
            }});
    PQfinish(conn);
    if (granted == 0)
        out << "the checks found no right: the figures are of nothing\n";
    printFigures(out, QStringLiteral("server"), users, best[0], best[1]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    for (const qint64 users : sizes)
        onFile(out, users);
    const QString server = qEnvironmentVariable("VELLOMAR_BENCH_SERVER");
    // Having no server is not a failure: the file's figures are already printed, and the program
    // ends with 0.
    if (server.isEmpty()) {
        out << "VELLOMAR_BENCH_SERVER is not set (scripts/bench sets it); the server is not "
               "measured.\n";
        return 0;
    }
    for (const qint64 users : sizes)
        onServer(out, server, users);
    return 0;
}
