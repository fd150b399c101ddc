#pragma once

#include <QByteArrayView>
#include <QString>

// Text files that come from outside: the older program's files are in the
// Chinese code page, spreadsheet programs write UTF-8 with or without a
// byte-order mark, or UTF-16 with one ("Unicode text"). A byte-order mark
// decides; otherwise valid UTF-8 is UTF-8 and anything else is GB18030, of
// which that code page is a subset.
QString DecodeText(QByteArrayView bytes);
