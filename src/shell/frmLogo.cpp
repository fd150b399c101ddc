/*
 * Shows a fixed-size splash in the middle of the primary screen and hands over to the login
 * window. The constructor builds the two labels and starts a one-shot timer; its timeout opens the
 * login window and closes the splash.
 */
#include "frmLogo.h"

#include "Messages.h"
#include "ProgramIcon.h"
#include "Twips.h"
#include "frmLogin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

frmLogo::frmLogo(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmLogo"));
    // Closing also deletes the object, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Pixels(5865), Pixels(3240));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }

    m_label1 = new QLabel(QString::fromUtf16(ProgramTitle), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("宋体"), 12);
    titleFont.setBold(true);
    m_label1->setFont(titleFont);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->move(Pixels(2700), Pixels(885));
    m_label1->adjustSize();

    m_label2 = new QLabel(QStringLiteral("版本   %1.%2.%3")
                              .arg(PROJECT_VERSION_MAJOR)
                              .arg(PROJECT_VERSION_MINOR)
                              .arg(PROJECT_VERSION_PATCH),
                          this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->move(Pixels(4140), Pixels(1560));
    m_label2->adjustSize();

    m_timer1.setInterval(1000);
    m_timer1.setSingleShot(true);
    connect(&m_timer1, &QTimer::timeout, this, &frmLogo::Timer1_Timer);
    m_timer1.start();
}

// The constructor has already started the timer while the flag is still false, so passing true
// starts the full second again.
void frmLogo::setFirstShow(bool firstShow)
{
    m_firstShow = firstShow;
    if (firstShow)
        m_timer1.start();
    else
        m_timer1.stop();
}

void frmLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(250, 246, 236));
    background.setColorAt(1, QColor(214, 200, 170));
    painter.fillRect(rect(), background);
    painter.setPen(QPen(QColor(120, 92, 60), 2));
    // The pen is two pixels wide and straddles the outline, hence the inset that keeps the border
    // inside the window.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    DrawShopMark(painter, QRectF(36, 52, 96, 124));
}

void frmLogo::mousePressEvent(QMouseEvent *)
{
    // The timer is a member and goes with the window, so after a click no login window follows.
    if (!m_firstShow)
        close();
}

void frmLogo::Timer1_Timer()
{
    // The login window first: closing the last visible window would end the program.
    ShowLoginWindow();
    close();
}
