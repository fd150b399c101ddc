#include "frmLogin.h"

#include <QDialog>

// Stand-in until the login window is built.
void ShowLoginWindow()
{
    auto *dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Vellomar"));
    dialog->show();
}
