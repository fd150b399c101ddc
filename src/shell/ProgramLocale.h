#pragma once

#include <QLocale>

// The program speaks Chinese whatever the machine's locale: dates, numbers
// and yes/no are shown the Chinese way, and Qt's own dialogs and standard
// buttons (the file dialogs, the calendar) are in Chinese. The settings key
// "Locale" (a name such as "en_US") may choose another; a name no locale has
// keeps Chinese. Installs the locale as the program's default and loads Qt's
// translations for it; call once, after the application object exists.
void SetUpProgramLocale();

// The locale the settings choose, Chinese (China) when they choose none.
QLocale ProgramLocale();
