#include "ProgramIcon.h"
#include "ProgramLocale.h"
#include "QtDesktop.h"
#include "Session.h"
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

    (new frmLogo)->show();
    const int result = QApplication::exec();
    // Closing the main window's frame ends here; the connection closes with it.
    ClearSession();
    return result;
}
