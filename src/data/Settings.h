#pragma once

#include <QString>

// The folder that holds the program's executable, ending in exactly one "/"
// (a root folder already ends in one).
QString AppFolder();
// Tests point the program folder at a temporary folder; an empty text restores
// the executable's folder.
void SetAppFolderForTesting(const QString &folder);

// UserDefault.ini in the program folder, section "UserDefault". Section and key
// names match in any letter case. Values come back whole and trimmed; a file
// written by the older program in GB18030 is read as such, and every write is
// UTF-8. A write that cannot be carried out is ignored.
QString ReadIni(const QString &key, const QString &defaultValue = QString());
void WriteIni(const QString &key, const QString &value);
