// The parts of vellomar-db that several of its commands share: the command
// line as a command sees it, the messages on standard error, and the helpers
// for opening and filling a database. Each command lives in a file of its own.
#pragma once

#include "DbConnection.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <memory>

namespace DbTool {

// The words after the command: the positional ones in their order, the flags
// given and the valued options' values, each option under its "--" name.
struct CommandLine
{
    QStringList positional;
    QSet<QString> flags;
    QHash<QString, QString> values;
};

// One line on standard error.
void say(const QString &text);
// Shows how the tool is used; returns the exit status of a wrong command line.
int usage();
bool isTerminal(FILE *stream = stdin);

QString stored(const QDateTime &dt);
QVariant money(qint64 units);

// Runs statements of one prepared text many times, all inside the caller's transaction.
struct Inserter
{
    DbConnection &db;
    DbStatement statement;
    DbError *error;

    Inserter(DbConnection &connection, const QString &sql, DbError *err)
        : db(connection)
        , statement(connection.prepare(sql, err))
        , error(err)
    {}
    bool operator()(const QVariantList &values)
    {
        return statement.isValid() && statement.bind(values, error) && statement.run(error);
    }
};

// A database on a server that holds none of this program's tables, or why not.
bool serverIsEmpty(DbConnection &db, DbError *error);
// An existing database: a file, or one on a server.
std::shared_ptr<DbConnection> openExisting(const QString &target, DbError *error);

// The commands; each returns the tool's exit status.
int initCommand(const CommandLine &line);
int demoCommand(const CommandLine &line);
int generateCommand(const CommandLine &line);
int backupCommand(const CommandLine &line);
int restoreCommand(const CommandLine &line);
int importCommand(const CommandLine &line);
int templateCommand(const CommandLine &line);
int exportCommand(const CommandLine &line);
int copyCommand(const CommandLine &line);
int checkCommand(const CommandLine &line);

} // namespace DbTool
