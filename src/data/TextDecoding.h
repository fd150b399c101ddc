#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringConverter>

#include <optional>

// Text files that come from outside: the older program's files are in the
// Chinese code page, spreadsheet programs write UTF-8 with or without a
// byte-order mark, or UTF-16 with one ("Unicode text"). A byte-order mark
// decides. Otherwise a file is UTF-8 when its bytes are, and also when they
// are UTF-8 but for a few stray bytes of another code page (one Latin-1 "é"
// in a UTF-8 list): those bytes become U+FFFD and the line they stand on is
// refused, instead of the whole file being read as GB18030 and every Chinese
// name garbled. Anything else is GB18030, of which that code page is a subset.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

// Counts, over a file fed to it in pieces, what tells UTF-8 from GB18030.
class EncodingCensus
{
public:
    void add(QByteArrayView bytes);
    TextEncoding encoding() const;
    // The bytes of the byte-order mark that starts the file (0 when none).
    int markLength() const;

private:
    QByteArray m_start; // the first bytes, for the byte-order mark
    QByteArray m_carry; // a sequence cut at the end of the last piece
    qint64 m_multiByte = 0;
    qint64 m_invalid = 0;
};

// A decoder for the encoding; invalid bytes become U+FFFD.
QStringDecoder DecoderFor(TextEncoding encoding);

QString DecodeText(QByteArrayView bytes);
