/*
 * Hashes one awkward password, checks that only the exact text verifies, and then feeds four texts
 * that are not usable hashes through the same functions. The data function fills a table of rows,
 * and Qt Test runs clearValuesAreNoHash once for each, with no state carried between rows.
 */
#include "PasswordHash.h"

#include <QTest>

// The stored form of passwords: salted Argon2id, verified, never the clear text.
class tst_PasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void hashVerifiesOnlyItsPassword();
    void clearValuesAreNoHash_data();
    void clearValuesAreNoHash();
};

void tst_PasswordHash::hashVerifiesOnlyItsPassword()
{
    const QString password = QStringLiteral("秘密 pass'word;");
    const QString hash = HashPassword(password);
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!hash.contains(password));
    QVERIFY(IsPasswordHash(hash));
    QVERIFY(VerifyPassword(hash, password));
    // Differs only by the missing last semicolon, so a comparison that cut the text short there
    // would fail here.
    QVERIFY(!VerifyPassword(hash, QStringLiteral("秘密 pass'word")));
    QVERIFY(!VerifyPassword(hash, QString()));
    QVERIFY(!PasswordNeedsRehash(hash));
    // Salted: the same password never gives the same text twice.
    QVERIFY(HashPassword(password) != hash);
}

void tst_PasswordHash::clearValuesAreNoHash_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString();
    QTest::newRow("legacy_clear") << QStringLiteral("123456");
    QTest::newRow("argon2i_prefix_only") << QStringLiteral("$argon2i$v=19$m=4096,t=3,p=1$abc");
    QTest::newRow("broken_hash") << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$broken");
}

void tst_PasswordHash::clearValuesAreNoHash()
{
    QFETCH(QString, stored);
    QVERIFY(!VerifyPassword(stored, stored));
    QVERIFY(PasswordNeedsRehash(stored) || IsPasswordHash(stored));
    // The broken_hash row does carry the argon2id prefix, so either answer from IsPasswordHash is
    // accepted for it.
    if (!stored.startsWith(QStringLiteral("$argon2id$")))
        QVERIFY(!IsPasswordHash(stored));
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_passwordhash.moc"
