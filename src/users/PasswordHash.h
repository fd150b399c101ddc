#pragma once

#include <QString>

// Passwords are kept as salted Argon2id hashes in the text form of libsodium
// ("$argon2id$..."), with its interactive limits.

// The stored form of password; empty text when hashing failed (out of memory).
QString HashPassword(const QString &password);
// Whether stored is a hash of this kind (anything else is a legacy clear value).
bool IsPasswordHash(const QString &stored);
// Whether password matches the hash; false for anything that is not a hash.
bool VerifyPassword(const QString &hash, const QString &password);
// How many verifications ran in this process: a login spends one also for a
// name that has no hash, so that the answer takes as long.
quint64 PasswordVerifications();
// The same work as verifying a password against a stored hash, for a login
// whose user name has none; always false.
bool VerifyPasswordOfNoOne(const QString &password);
// Whether a matching hash was made with weaker limits than today's and should
// be replaced by HashPassword of the same password.
bool PasswordNeedsRehash(const QString &hash);
