/*
 * Makes one pass over a text and returns a message for the first character that must not be
 * stored, or an empty text when it finds none. Line breaks are judged by the TextLines argument,
 * everything else alike for both kinds.
 */
#include "TextCharacters.h"

#include "VisibleText.h"

QString UnsafeCharacters(QStringView text, TextLines lines)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u < 0x7F)
            continue;
        if (u == u'\t' || (lines == TextLines::Multi && (u == u'\n' || u == u'\r')))
            continue;
        // Halves of surrogate pairs are no characters at all; the engines
        // refuse to store them with their own message.
        if (QChar::isSurrogate(u) || !IsActingCharacter(u))
            continue;
        // Padded to four hex digits: ESC (0x1B) gives U+001B.
        const QString code = QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
        const QString name = ActingCharacterName(u);
        const QString named = name.isEmpty() ? code : QStringLiteral("%1(%2)").arg(code, name);
        // Reached for TextLines::Single only; Multi passed over line breaks above.
        if (u == u'\n' || u == u'\r')
            return QStringLiteral("这一栏只能写一行,不能含有换行");
        if (u >= 0x2000)
            return QStringLiteral("含有改变文字方向的控制符 %1,显示出来的文字会和实际的不一样")
                .arg(named);
        return QStringLiteral("含有控制字符 %1").arg(named);
    }
    return QString();
}
