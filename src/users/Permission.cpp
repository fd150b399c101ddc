#include "Permission.h"

#include "Desktop.h"
#include "Messages.h"
#include "Session.h"

namespace {

// The level as a number, as the older program read it: blanks around it do not
// count, anything else that is not a number is no level at all.
bool isAdministrator(const QString &level)
{
    bool ok = false;
    const double value = level.trimmed().toDouble(&ok);
    return ok && value == 1;
}

} // namespace

bool HasPermission(short code)
{
    const SessionState &session = Session();
    if (isAdministrator(session.CurrentUserLevel))
        return true;
    if (session.CurrentPurView.contains(QString::number(code), Qt::CaseSensitive))
        return true;
    ShowMessage(QStringLiteral("您没有权限完成此操作!"), Desktop::Information);
    return false;
}
