#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class QKeyEvent;
class QWidget;
class QWindow;

// How a barcode scanner is told from a person at the keyboard. A scanner
// that acts as a keyboard types its code as a burst of keystrokes, a few
// milliseconds apart, and ends it with Enter, Tab or nothing, as it is set
// up; a person's keystrokes come a tenth of a second or more apart, and a
// person types no eight digits in a row at scanner speed.
struct ScanSettings
{
    // The key that ends a scan and goes with it: Any takes Enter, Tab or
    // nothing; None takes no key, so an Enter after a scan reaches the box.
    enum class Suffix { Any, Enter, Tab, None };
    Suffix suffix = Suffix::Any;
    // The longest gap between two keystrokes of one scan, in milliseconds.
    int maxGapMs = 50;
    // The shortest code a scan gives (an EAN-8).
    int minLength = 8;

    static constexpr int MinGapMs = 5;
    static constexpr int MaxGapMs = 200;
};

// From the settings file: ScanSuffix (Auto, Enter, Tab or None; Auto when
// absent or unknown) and ScanKeyGap (milliseconds, from 5 to 200; 50 when
// absent or out of range).
ScanSettings ReadScanSettings();

// Reads scans typed into a screen, wherever the focus is on it. It watches
// the key events of the screen's window before any control sees them, and
// holds back the characters a code is made of (digits and X) while they come
// faster than the gap allows. A burst of at least minLength of them, ended by
// the suffix, a slower key or a pause, is a scan: scanned() delivers the code
// and none of its keys reach the focused box. Anything else was typed by a
// person, and the held keys go on to the focused control in their order,
// late by at most the gap and a little more. Held-down keys that repeat are
// never a scan.
class ScanReader : public QObject
{
    Q_OBJECT

public:
    // Watches keys typed while the focus is on scope or inside it.
    explicit ScanReader(QWidget *scope, const ScanSettings &settings = ReadScanSettings());
    ~ScanReader() override;

    const ScanSettings &settings() const { return m_settings; }
    void setSettings(const ScanSettings &settings) { m_settings = settings; }

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldKey
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint32 scanCode;
        quint32 virtualKey;
        quint32 nativeModifiers;
        quint64 timestamp;
    };

    void attach();
    bool keyPress(QKeyEvent *key);
    bool isSuffix(const QKeyEvent *key) const;
    bool isFast(quint64 timestamp) const;
    // The burst held so far is over: a scan when long enough, else typing.
    void finish();
    void replay(const QList<HeldKey> &keys);
    bool focusInScope() const;

    QPointer<QWidget> m_scope;
    QPointer<QWindow> m_window;
    ScanSettings m_settings;
    QList<HeldKey> m_held;
    QSet<int> m_releasesToDrop; // keys whose press was held back
    QTimer m_pause;
    bool m_replaying = false;
};
