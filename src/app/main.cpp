#include "CounterLink.h"
#include "ProgramIcon.h"
#include "ProgramLocale.h"
#include "QtDesktop.h"
#include "Session.h"
#include "frmLogin.h"
#include "frmLogo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellomar"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    SetUpProgramLocale();

    QtDesktop desktop;
    Desktop::install(&desktop);

    // A counter of a shop whose data is on a server watches the server from
    // the login on: it goes offline onto its local copy when the server goes,
    // and sends what it sold meanwhile when the server is back.
    SetAfterLogin([] { CounterLink::instance().startWatching(); });

    (new frmLogo)->show();
    const int result = QApplication::exec();
    // Closing the main window's frame ends here; the connection closes with it.
    CounterLink::instance().stopWatching();
    ClearSession();
    return result;
}
