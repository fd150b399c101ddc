#include "SecretText.h"

#include <QTest>

// Passwords of connection strings, in both forms, never reach what a person
// is shown.
class tst_SecretText : public QObject
{
    Q_OBJECT

private slots:
    void masked_data();
    void masked();
    void passwordQuotedOutsideTheStringIsMaskedToo();
};

void tst_SecretText::masked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("password");
    // clang-format off
    QTest::newRow("url") << "postgresql://u:s3cret@db.shop/shop"
                         << "postgresql://u:***@db.shop/shop" << "s3cret";
    QTest::newRow("url_postgres_scheme") << "postgres://u:s3cret@db.shop"
                                         << "postgres://u:***@db.shop" << "s3cret";
    QTest::newRow("url_percent_encoded") << "postgresql://u:s%40cret@db.shop/shop"
                                         << "postgresql://u:***@db.shop/shop" << "s@cret";
    QTest::newRow("url_without_password") << "postgresql://u@db.shop/shop"
                                          << "postgresql://u@db.shop/shop" << "";
    QTest::newRow("url_parameter") << "postgresql://db.shop/shop?user=u&password=s3cret&sslmode=verify-full"
                                   << "postgresql://db.shop/shop?user=u&password=***&sslmode=verify-full"
                                   << "s3cret";
    QTest::newRow("key_value") << "host=db.shop password=s3cret dbname=shop"
                               << "host=db.shop password=*** dbname=shop" << "s3cret";
    QTest::newRow("key_value_spaced") << "host=db.shop password = s3cret"
                                      << "host=db.shop password = ***" << "s3cret";
    QTest::newRow("key_value_quoted") << "password='s3 c\\'ret' host=db.shop"
                                      << "password=*** host=db.shop" << "s3 c'ret";
    QTest::newRow("key_value_upper_case") << "PASSWORD=s3cret" << "PASSWORD=***" << "s3cret";
    QTest::newRow("inside_a_message") << "无法连接数据库服务器 postgresql://u:s3cret@h/db(服务器没有运行)"
                                      << "无法连接数据库服务器 postgresql://u:***@h/db(服务器没有运行)"
                                      << "s3cret";
    QTest::newRow("service_name") << "shop" << "shop" << "";
    // clang-format on
}

void tst_SecretText::masked()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, password);
    QCOMPARE(MaskPasswords(text), shown);
    QCOMPARE(ConnectionPassword(text), password);
}

void tst_SecretText::passwordQuotedOutsideTheStringIsMaskedToo()
{
    const QString target = QStringLiteral("postgresql://u:s3cret@db.shop/shop");
    QCOMPARE(MaskPasswordOf(target, QStringLiteral("could not translate host name \"s3cret@db\"")),
             QStringLiteral("could not translate host name \"***@db\""));
}

QTEST_GUILESS_MAIN(tst_SecretText)
#include "tst_secrettext.moc"
