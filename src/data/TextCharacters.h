#pragma once

#include <QString>
#include <QStringView>

// Texts the shop keeps must look on screen, on paper and in a terminal like
// what they hold. A control character (ESC, BEL, NUL, …) can clear or retitle
// a terminal, cut a text short or be refused by the server; a bidirectional
// embedding, override or isolate (U+202A–U+202E, U+2066–U+2069) reorders what
// is shown, so that "abc\u202Egpj.exe" reads "abcexe.jpg". A tab is a blank;
// line breaks belong in the multi-line boxes (remarks, addresses) only.
enum class TextLines { Single, Multi };

// Empty when the text holds none of those; else what it holds, in the
// program's words, naming the first such character ("含有控制字符 U+001B(ESC)").
QString UnsafeCharacters(QStringView text, TextLines lines);
