#include "PasswordHash.h"

#include <sodium.h>

#include <atomic>

namespace {

bool ready()
{
    // sodium_init gives 0 on first success, 1 when already initialised and -1 on failure, so both
    // good results pass. The static keeps the first answer for the whole run, a failure included.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

// The UTF-8 copy of a password that the hashing needs, wiped when it goes, so
// that the secret does not linger in freed memory.
class Utf8Secret
{
public:
    explicit Utf8Secret(const QString &text)
        : m_bytes(text.toUtf8())
    {}
    ~Utf8Secret() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    Utf8Secret(const Utf8Secret &) = delete;
    Utf8Secret &operator=(const Utf8Secret &) = delete;

    const char *data() const { return m_bytes.constData(); }
    quint64 size() const { return quint64(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

std::atomic<quint64> g_verifications{0};

} // namespace

quint64 PasswordVerifications()
{
    return g_verifications.load();
}

bool VerifyPasswordOfNoOne(const QString &password)
{
    // The hash of a random password that was thrown away, with the limits of
    // today's hashes: checking against it costs what checking a user's costs.
    static const QString noOne =
        QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$qtW6aJSBqggwRoWVNE06DA$"
                       "O0vmdg6BzJxePjUCQaMFB+iw192B1AD3kGY0yn10whE");
    VerifyPassword(noOne, password);
    return false;
}

QString HashPassword(const QString &password)
{
    if (!ready())
        return QString();
    const Utf8Secret secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    // The text carries its own random salt, so hashing one password twice gives different strings;
    // compare through VerifyPassword, not with ==.
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) &&
           stored.size() < int(crypto_pwhash_STRBYTES);
}

bool VerifyPassword(const QString &hash, const QString &password)
{
    if (!ready() || !IsPasswordHash(hash))
        return false;
    ++g_verifications;
    const QByteArray stored = hash.toLatin1();
    const Utf8Secret secret(password);
    return crypto_pwhash_str_verify(stored.constData(), secret.data(), secret.size()) == 0;
}

bool PasswordNeedsRehash(const QString &hash)
{
    if (!ready() || !IsPasswordHash(hash))
        return true;
    const QByteArray stored = hash.toLatin1();
    return crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}
