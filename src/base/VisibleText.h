#pragma once

#include <QString>
#include <QStringView>

// The text with every character that would act instead of showing (control
// characters, bidirectional embeddings, overrides and isolates, halves of
// surrogate pairs) written as a visible escape "<U+001B>"; tabs, line feeds
// and CR LF pairs stay. Messages and the command line's output show stored
// or refused values through it, so that a hostile value cannot change the
// terminal or the order in which a message reads.
QString VisibleText(QStringView text);

// Whether a character is one VisibleText escapes (tabs and line breaks are).
bool IsActingCharacter(char32_t c);
// The short name of a control or direction character ("ESC", "RLO"), or empty.
QString ActingCharacterName(char32_t c);
