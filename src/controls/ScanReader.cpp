#include "ScanReader.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// After the last key of a burst the reader waits this much longer than the
// gap before it takes the burst as over: the keys of a burst may reach the
// program a little unevenly when it is busy.
constexpr int PauseSlackMs = 30;

bool isCodeCharacter(const QKeyEvent *key)
{
    if (key->isAutoRepeat() ||
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    return (c >= u'0' && c <= u'9') || c == u'X' || c == u'x';
}

} // namespace

ScanSettings ReadScanSettings()
{
    ScanSettings settings;
    const QString suffix = ReadIni(QStringLiteral("ScanSuffix")).toLower();
    if (suffix == u"enter")
        settings.suffix = ScanSettings::Suffix::Enter;
    else if (suffix == u"tab")
        settings.suffix = ScanSettings::Suffix::Tab;
    else if (suffix == u"none")
        settings.suffix = ScanSettings::Suffix::None;
    bool ok = false;
    const int gap = ReadIni(QStringLiteral("ScanKeyGap")).toInt(&ok);
    if (ok && gap >= ScanSettings::MinGapMs && gap <= ScanSettings::MaxGapMs)
        settings.maxGapMs = gap;
    return settings;
}

ScanReader::ScanReader(QWidget *scope, const ScanSettings &settings)
    : QObject(scope)
    , m_scope(scope)
    , m_settings(settings)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &ScanReader::finish);
    // The window's native side exists once it is shown, and a screen may be
    // moved into another window (an MDI child into the main window).
    scope->installEventFilter(this);
    attach();
}

ScanReader::~ScanReader()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void ScanReader::attach()
{
    QWindow *window = m_scope ? m_scope->window()->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // The window sees a key before the widget with the focus does.
    if (m_window)
        m_window->installEventFilter(this);
}

bool ScanReader::focusInScope() const
{
    if (!m_scope)
        return false;
    const QWidget *focus = m_scope->window()->focusWidget();
    return focus && (focus == m_scope || m_scope->isAncestorOf(focus));
}

bool ScanReader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scope) {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            attach();
        return false;
    }
    if (watched != m_window || m_replaying)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        return !key->isAutoRepeat() && m_releasesToDrop.remove(key->key());
    }
    case QEvent::FocusOut:
        // The window loses the keyboard: what was held was typed before.
        finish();
        return false;
    default:
        return false;
    }
}

bool ScanReader::isFast(quint64 timestamp) const
{
    // Timestamps come from the window system, so a burst that waited in the
    // queue while the program was busy keeps its own pace.
    return timestamp >= m_held.last().timestamp &&
           timestamp - m_held.last().timestamp <= quint64(m_settings.maxGapMs);
}

bool ScanReader::isSuffix(const QKeyEvent *key) const
{
    if (key->isAutoRepeat() ||
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    using S = ScanSettings::Suffix;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool tab = key->key() == Qt::Key_Tab;
    switch (m_settings.suffix) {
    case S::Any:
        return enter || tab;
    case S::Enter:
        return enter;
    case S::Tab:
        return tab;
    case S::None:
        return false;
    }
    return false;
}

bool ScanReader::keyPress(QKeyEvent *key)
{
    if (isCodeCharacter(key) && (!m_held.isEmpty() || focusInScope())) {
        if (!m_held.isEmpty() && !isFast(key->timestamp()))
            finish();
        m_held.append({key->key(), key->modifiers(), key->text(), key->nativeScanCode(),
                       key->nativeVirtualKey(), key->nativeModifiers(), key->timestamp()});
        m_releasesToDrop.insert(key->key());
        m_pause.start(m_settings.maxGapMs + PauseSlackMs);
        return true;
    }
    if (m_held.isEmpty())
        return false;
    if (isSuffix(key) && isFast(key->timestamp()) && m_held.size() >= m_settings.minLength) {
        // The scanner's own end of the code goes with it.
        m_releasesToDrop.insert(key->key());
        finish();
        return true;
    }
    // Any other key ends the burst and comes after what was held.
    finish();
    return false;
}

void ScanReader::finish()
{
    m_pause.stop();
    if (m_held.isEmpty())
        return;
    const QList<HeldKey> held = std::exchange(m_held, {});
    if (held.size() < m_settings.minLength) {
        replay(held);
        return;
    }
    QString code;
    for (const HeldKey &key : held)
        code += key.text;
    // After the key being handled: a screen that answers a scan with a
    // message box does not open it inside the window's key handling.
    QMetaObject::invokeMethod(
        this, [this, code] { emit scanned(code); }, Qt::QueuedConnection);
}

void ScanReader::replay(const QList<HeldKey> &keys)
{
    if (!m_window)
        return;
    QPointer<ScanReader> self(this);
    QPointer<QWindow> window = m_window;
    m_replaying = true;
    for (const HeldKey &held : keys) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, held.key, held.modifiers, held.scanCode, held.virtualKey,
                          held.nativeModifiers, held.text);
            key.setTimestamp(held.timestamp);
            QCoreApplication::sendEvent(window, &key);
            // A key may close the screen, and the reader with it.
            if (!self || !window)
                return;
        }
    }
    m_replaying = false;
}
