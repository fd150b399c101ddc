#pragma once

#include <QString>
#include <QStringList>

// The folder that holds the program's executable, ending in exactly one "/"
// (a root folder already ends in one).
QString AppFolder();
// Tests point the program folder at a temporary folder; an empty text restores
// the executable's folder.
void SetAppFolderForTesting(const QString &folder);

// UserDefault.ini in the program folder, section "UserDefault". Section and key
// names match in any letter case. Values come back whole and trimmed. Each line
// is read by itself: UTF-8 when it is valid UTF-8, else GB18030 (the older
// program's code page); a file with a UTF-16 byte-order mark is UTF-16. Writes
// are UTF-8 (UTF-16 in a UTF-16 file); a line that is in neither encoding reads
// as absent and a rewrite keeps its bytes untouched. A file past 1 MB is not
// the program's: a notice about it is kept once (see TakeSettingsNotices()),
// reads give the defaults and writes leave it alone. A write that cannot be
// carried out is ignored.
QString ReadIni(const QString &key, const QString &defaultValue = QString());
void WriteIni(const QString &key, const QString &value);

// What the person should be told about the settings file since the last call
// (a file too large to be read), each notice once; the start-up shows them.
QStringList TakeSettingsNotices();
