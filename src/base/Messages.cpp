#include "Messages.h"

#include "Desktop.h"
#include "SecretText.h"
#include "VisibleText.h"

QString YearTag()
{
    return QStringLiteral("2007 ");
}

namespace {
quint64 shownMessages = 0;
int waitingForWork = 0;
} // namespace

WaitingForWork::WaitingForWork()
{
    ++waitingForWork;
}

WaitingForWork::~WaitingForWork()
{
    --waitingForWork;
}

bool WaitingForWork::active()
{
    return waitingForWork > 0;
}

quint64 MessagesShown()
{
    return shownMessages;
}

int ShowMessage(const QString &prompt, int code)
{
    ++shownMessages;
    // A stored or refused value inside the prompt shows what it holds; a
    // password in a connection string never shows.
    return Desktop::instance().messageBox(VisibleText(MaskPasswords(prompt)),
                                          QString::fromUtf16(ProgramTitle) + u'-' + YearTag(),
                                          code);
}

void ShowPlainMessage(const QString &prompt)
{
    ++shownMessages;
    Desktop::instance().messageBox(VisibleText(MaskPasswords(prompt)),
                                   QString::fromUtf16(ProgramTitle), Desktop::OkOnly);
}
