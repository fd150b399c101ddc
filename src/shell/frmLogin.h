#pragma once

#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class RecordSet;
class UsrText;

// The login window: checks a user name and password against tblUser, fills the
// session, remembers the name in the settings file and opens the main window.
// Its first attempt is the first use of CurrentDb, which locates and opens the
// database. Ten failed attempts end the program.
class frmLogin : public QWidget
{
    Q_OBJECT

public:
    explicit frmLogin(QWidget *parent = nullptr);
    ~frmLogin() override;

    QPushButton *IsBCancel() const { return m_isBCancel; }
    QPushButton *IsBOK() const { return m_isBOK; }
    QLineEdit *txtPws() const { return m_txtPws; }
    UsrText *txtUser() const { return m_txtUser; }
    QLabel *lblUser(int index) const { return m_lblUser[index == 0 ? 0 : 1]; }
    QLabel *imgKey() const { return m_imgKey; }
    int failureCount() const { return m_failures; }
    // Whether the delay after a failed attempt still runs: a press of 登录
    // meanwhile is held and made when it ends.
    bool isWaiting() const { return m_waiting.isActive(); }
    // The delay after the given number of failed attempts, in milliseconds:
    // it grows with each failure, up to a limit.
    static int delayAfterFailures(int failures);
    // Ends the delay at once, as its end does, and makes a held attempt.
    void endWait();

    void IsBOK_Click();
    void IsBCancel_Click();

    // The window's top-left corner, in twips, on a screen of screenTwips:
    // centred across and at a quarter of the free height, each rounded to
    // the nearest whole twip with halves going to the even neighbour.
    static QPoint loadPosition(const QSize &screenTwips, const QSize &windowTwips);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void Form_Activate();
    enum class Attempt {
        LoggedIn,  // the session is filled
        Refused,   // no such user, more than one, or a wrong password
        Unfinished // the person has been told why; no failed login
    };
    Attempt logIn(const QString &userName, const QString &password);
    // Fills the session for the user row found.
    Attempt logInAs(const RecordSet &user, const QString &userName);
    // Asks a user without a password for a new one, twice, and stores its
    // hash in the row; false when none was set (the person has been told why).
    bool setFirstPassword(RecordSet &user);
    void loginFailed();
    // Tells the person when the settings file keeps the server's password.
    void warnOfStoredPassword();

    QPushButton *m_isBCancel = nullptr;
    QPushButton *m_isBOK = nullptr;
    QLineEdit *m_txtPws = nullptr;
    UsrText *m_txtUser = nullptr;
    QLabel *m_lblUser[2] = {nullptr, nullptr};
    QLabel *m_imgKey = nullptr;

    int m_failures = 0;
    QTimer m_waiting;
    bool m_attemptHeld = false;
    bool m_attempting = false;
    bool m_activated = false;
};

// Creates and shows the login window; the splash calls it.
void ShowLoginWindow();

// Runs after every successful login, before the main window opens (the
// program starts the counter's watcher there); none by default.
void SetAfterLogin(std::function<void()> step);
