/*
 * Passes both kinds of message to the installed Desktop; ShowMessage's title comes out as
 * "Vellomar-2007 ", trailing space included.
 */
#include "Messages.h"

#include "Desktop.h"

QString YearTag()
{
    return QStringLiteral("2007 ");
}

int ShowMessage(const QString &prompt, int code)
{
    return Desktop::instance().messageBox(prompt, QString::fromUtf16(ProgramTitle) + u'-' + YearTag(),
                                          code);
}

void ShowPlainMessage(const QString &prompt)
{
    Desktop::instance().messageBox(prompt, QString::fromUtf16(ProgramTitle), Desktop::OkOnly);
}
