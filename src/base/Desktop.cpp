#include "Desktop.h"

#include <QtGlobal>

namespace {
Desktop *g_desktop = nullptr;
}

Desktop::~Desktop() = default;

void Desktop::showWaitCursor(bool) {}

QString Desktop::passwordBox(const QString &, const QString &)
{
    return {};
}

int Desktop::chooseItem(const QString &, const QString &, const QStringList &)
{
    return -1;
}

bool Desktop::isInstalled()
{
    return g_desktop != nullptr;
}

Desktop &Desktop::instance()
{
    if (!g_desktop)
        qFatal("No desktop is installed: the program installs one at start-up, tests install a "
               "scripted one");
    return *g_desktop;
}

void Desktop::install(Desktop *desktop)
{
    g_desktop = desktop;
}

bool Desktop::previewPrint(const QString &, const PaintPages &)
{
    return false;
}
