#include "ProgramLocale.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale ProgramLocale()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString name = ReadIni(QStringLiteral("Locale"));
    if (name.isEmpty())
        return chinese;
    // QLocale falls back to "C" for a name it does not know.
    const QLocale chosen(name);
    if (chosen.language() == QLocale::C && name.compare(u"C", Qt::CaseInsensitive) != 0)
        return chinese;
    return chosen;
}

void SetUpProgramLocale()
{
    const QLocale locale = ProgramLocale();
    QLocale::setDefault(locale);
    // Qt's own texts: without its translations a file dialog says "Look in:"
    // and "Cancel" on a machine whose locale is not Chinese.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
