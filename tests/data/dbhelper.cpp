// The other copy of the program in the concurrency tests: a second process on
// the same database file.
//
//   dbhelper PATH insert       one row into tblBookKind without waiting for a lock
//   dbhelper PATH hold         takes the write lock, says "locked", keeps it until a line arrives
//   dbhelper PATH hold-ms N    takes the write lock, says "locked", commits a row after N ms

#include "DbConnection.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    DbError error;
    auto db = DbConnection::open(args[1], DbConnection::OpenMode::Existing, &error, 0);
    if (!db) {
        std::printf("%s\n", error.message.toUtf8().constData());
        return 1;
    }
    const QString command = args[2];
    const QString insert = QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)");
    if (command == u"insert") {
        if (!db->exec(insert, {QStringLiteral("另一个进程")}, &error)) {
            std::printf("%s\n", error.message.toUtf8().constData());
            return 1;
        }
        std::printf("ok\n");
        return 0;
    }
    if (command == u"hold" || command == u"hold-ms") {
        if (!db->exec(QStringLiteral("BEGIN IMMEDIATE"), {}, &error) ||
            !db->exec(insert, {QStringLiteral("持有锁的进程")}, &error)) {
            std::printf("%s\n", error.message.toUtf8().constData());
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        if (command == u"hold") {
            std::string line;
            std::getline(std::cin, line);
            db->exec(QStringLiteral("ROLLBACK"), {}, &error);
        } else {
            QThread::msleep(args.value(3).toULong());
            db->exec(QStringLiteral("COMMIT"), {}, &error);
        }
        std::printf("released\n");
        return 0;
    }
    return 2;
}
