// vellomar-db: makes the program's database files.
//
//   vellomar-db init PATH [--password-stdin] [--counters ROLE]
//   vellomar-db demo PATH
//   vellomar-db generate PATH --sales N [--members N] [--books N] [--categories N] [--units N]
//   [--levels N] [--today YYYY-MM-DD]
//   vellomar-db backup PATH DEST [--full-check]
//   vellomar-db restore PATH SOURCE [--full-check]
//   vellomar-db import PATH TABLE FILE [--update|--skip] [--create-missing]
//   [--without-refused] [--preview]
//   vellomar-db template TABLE FILE
//   vellomar-db export PATH TABLE FILE.xlsx
//   vellomar-db copy FROM TO [--counters ROLE]
//   vellomar-db check PATH
//
// Where a PATH stands, a PostgreSQL connection string (host=… dbname=…) or
// postgresql:// address names a database on a server instead of a file.
//
// Options may stand anywhere after the command. Exit status: 0 done, 1 failed
// (the reason on standard error; a failed backup or restore changed nothing),
// 2 wrong use.
//
// Each command is in a file of its own (InitCommand.cpp, ...); this file reads
// the command line and hands it to the command.

#include "DbTool.h"
#include "SecretText.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

using namespace DbTool;

namespace {

// A command's words: how many positional ones, and the options it takes.
struct Command
{
    const char16_t *name;
    int positional;
    QStringList flags;
    QStringList valued;
    int (*run)(const CommandLine &);
};

const QList<Command> &commands()
{
    static const QList<Command> all = {
        {u"init", 1, {QStringLiteral("password-stdin")}, {QStringLiteral("counters")}, initCommand},
        {u"demo", 1, {}, {}, demoCommand},
        {u"generate",
         1,
         {},
         {QStringLiteral("sales"), QStringLiteral("members"), QStringLiteral("books"),
          QStringLiteral("categories"), QStringLiteral("units"), QStringLiteral("levels"),
          QStringLiteral("today")},
         generateCommand},
        {u"backup", 2, {QStringLiteral("full-check")}, {}, backupCommand},
        {u"restore", 2, {QStringLiteral("full-check")}, {}, restoreCommand},
        {u"import",
         3,
         {QStringLiteral("update"), QStringLiteral("skip"), QStringLiteral("create-missing"),
          QStringLiteral("without-refused"), QStringLiteral("preview")},
         {},
         importCommand},
        {u"template", 2, {}, {}, templateCommand},
        {u"export", 3, {}, {}, exportCommand},
        {u"copy", 2, {}, {QStringLiteral("counters")}, copyCommand},
        {u"check", 1, {}, {}, checkCommand},
    };
    return all;
}

// The words after the command, for that command: false when one is an option
// it does not take, a valued option lacks its value or stands twice, or the
// number of positional words is wrong.
bool parse(const Command &command, const QStringList &words, CommandLine *line)
{
    // Only words that start with "--" are options here, each value a word of
    // its own: a file named "-x" is a positional word, and "--" or
    // "--sales=5" is a wrong command line. The parser would read "-x" as
    // short options, take the words after "--" as positional and split
    // "--sales=5", so "-x" is handed to it marked and given back unmarked.
    const QChar mark(u'\uE000');
    QStringList marked{QString()}; // the parser takes the first word for the program's name
    for (const QString &word : words) {
        if (word == u"--" || (word.startsWith(u"--") && word.contains(u'=')))
            return false;
        marked << (word.startsWith(u'-') && !word.startsWith(u"--") ? mark + word : word);
    }
    const auto unmarked = [&](const QString &word) {
        return word.startsWith(mark) ? word.mid(1) : word;
    };
    QCommandLineParser parser;
    for (const QString &flag : command.flags)
        parser.addOption(QCommandLineOption(flag));
    for (const QString &name : command.valued)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    if (!parser.parse(marked))
        return false;
    for (const QString &flag : command.flags) {
        if (parser.isSet(flag))
            line->flags.insert(QStringLiteral("--") + flag);
    }
    for (const QString &name : command.valued) {
        const QStringList given = parser.values(name);
        if (given.size() > 1)
            return false;
        if (!given.isEmpty())
            line->values.insert(QStringLiteral("--") + name, unmarked(given.first()));
    }
    for (const QString &word : parser.positionalArguments())
        line->positional << unmarked(word);
    return line->positional.size() == command.positional;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command &command : commands()) {
        if (name != QStringView(command.name))
            continue;
        CommandLine line;
        if (!parse(command, args, &line))
            return usage();
        // A password on the command line stays in the shell's history and
        // shows in the list of processes.
        for (const QString &word : std::as_const(line.positional)) {
            if (DbConnection::isServerTarget(word) && !ConnectionPassword(word).isEmpty()) {
                say(PasswordInConnectionText());
                break;
            }
        }
        return command.run(line);
    }
    return usage();
}
