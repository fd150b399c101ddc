#include "VisibleText.h"

namespace {

constexpr const char *ControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(QString *out, char32_t c)
{
    *out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool IsActingCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isDirectionControl(c) ||
           (c >= 0xD800 && c <= 0xDFFF);
}

QString ActingCharacterName(char32_t c)
{
    if (c < 0x20)
        return QString::fromLatin1(ControlNames[c]);
    if (c == 0x7F)
        return QStringLiteral("DEL");
    static constexpr const char *Directions[] = {"LRE", "RLE", "PDF", "LRO", "RLO"};
    static constexpr const char *Isolates[] = {"LRI", "RLI", "FSI", "PDI"};
    if (c >= 0x202A && c <= 0x202E)
        return QString::fromLatin1(Directions[c - 0x202A]);
    if (c >= 0x2066 && c <= 0x2069)
        return QString::fromLatin1(Isolates[c - 0x2066]);
    return QString();
}

QString VisibleText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most texts hold nothing to escape: they are returned as they are.
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\t' || u == u'\n')
            continue;
        if (u == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (IsActingCharacter(u))
            break;
    }
    if (i == n)
        return text.toString();
    QString out = text.left(i).toString();
    out.reserve(n + 16);
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode());
        if (pair) {
            out += text[i];
            out += text[++i];
        } else if (u == u'\t' || u == u'\n' || (u == u'\r' && i + 1 < n && text[i + 1] == u'\n') ||
                   !IsActingCharacter(u)) {
            out += text[i];
        } else {
            appendEscape(&out, u);
        }
    }
    return out;
}
