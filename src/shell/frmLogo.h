#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The splash: borderless, centred, 5865 × 3240 twips. After one second it
// closes itself and opens the login window; a click closes it at once while
// FirstShow is false, and the program then ends as no window remains.
class frmLogo : public QWidget
{
    Q_OBJECT

public:
    explicit frmLogo(QWidget *parent = nullptr);

    // Write-only in the older program; nothing in the program sets it. True
    // runs the timer, false stops it.
    void setFirstShow(bool firstShow);

    QLabel *titleLabel() const { return m_label1; }
    QLabel *versionLabel() const { return m_label2; }
    QTimer *timer() { return &m_timer1; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void Timer1_Timer();

    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QTimer m_timer1;
    bool m_firstShow = false;
};
