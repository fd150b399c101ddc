#include "SecretText.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString Mask = QStringLiteral("***");

// password=value in the key/value form; a quoted value may hold blanks and
// escaped quotes. A URL's parameter is the next one's.
const QRegularExpression &keyValuePassword()
{
    static const QRegularExpression re(
        QStringLiteral(R"(((?<![?&])\bpassword\s*=\s*)('(?:[^'\\]|\\.)*'?|[^\s']+))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The user's part of a URL: scheme://user:password@
const QRegularExpression &urlPassword()
{
    static const QRegularExpression re(
        QStringLiteral(R"((\bpostgres(?:ql)?://[^:/@?#\s]*:)([^@\s]*)(@))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// ?password=… or &password=… among a URL's parameters.
const QRegularExpression &urlParameterPassword()
{
    static const QRegularExpression re(QStringLiteral(R"(([?&]password=)([^&#\s]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString MaskPasswords(const QString &text)
{
    QString masked = text;
    masked.replace(urlPassword(), QStringLiteral("\\1***\\3"));
    masked.replace(urlParameterPassword(), QStringLiteral("\\1***"));
    masked.replace(keyValuePassword(), QStringLiteral("\\1***"));
    return masked;
}

QString ConnectionPassword(const QString &target)
{
    QRegularExpressionMatch m = urlPassword().match(target);
    if (m.hasMatch() && !m.captured(2).isEmpty())
        return QUrl::fromPercentEncoding(m.captured(2).toUtf8());
    m = urlParameterPassword().match(target);
    if (m.hasMatch() && !m.captured(2).isEmpty())
        return QUrl::fromPercentEncoding(m.captured(2).toUtf8());
    m = keyValuePassword().match(target);
    if (m.hasMatch()) {
        QString value = m.captured(2);
        if (value.startsWith(u'\'')) {
            value = value.mid(1);
            if (value.endsWith(u'\''))
                value.chop(1);
            value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
            value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        }
        return value;
    }
    return QString();
}

QString MaskPasswordOf(const QString &target, const QString &text)
{
    QString masked = MaskPasswords(text);
    const QString password = ConnectionPassword(target);
    if (!password.isEmpty()) {
        masked.replace(password, Mask);
        // As it stands in the string itself, percent-encoded or quoted.
        const QRegularExpressionMatch url = urlPassword().match(target);
        if (url.hasMatch() && !url.captured(2).isEmpty())
            masked.replace(url.captured(2), Mask);
    }
    return masked;
}

QString PasswordInConnectionText()
{
    return QStringLiteral(
        "连接字符串里写着数据库服务器的密码。密码不应写在命令行上或设置文件的 DataBaseServer 里:"
        "请把它写进口令文件(~/.pgpass,Windows 上是 %APPDATA%\\postgresql\\pgpass.conf,"
        "只有本人能读),把服务器写进服务文件(~/.pg_service.conf),这里只写服务名。");
}
