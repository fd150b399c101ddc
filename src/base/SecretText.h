#pragma once

#include <QString>

// A PostgreSQL connection string may carry a password: in the key/value form
// (password=s3cret, password='s 3cret') or in a URL
// (postgresql://user:s3cret@host/db, …?password=s3cret). Whatever a person is
// shown, in a message box or on a terminal, carries it masked as "***".

// text with every password of a connection string in it masked.
QString MaskPasswords(const QString &text);

// The password that the connection string target carries; empty when none.
QString ConnectionPassword(const QString &target);

// text with the password of target masked, also where a message quotes it
// outside a connection string (an engine's message about a part of the URL).
QString MaskPasswordOf(const QString &target, const QString &text);

// What a person is told when a connection string with a password is given on
// the command line or kept in the settings file: where it belongs instead.
QString PasswordInConnectionText();
