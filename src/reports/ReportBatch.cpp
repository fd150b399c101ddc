#include "ReportBatch.h"

#include "ReportTextBox.h"

#include <QTimer>

namespace {

// Long enough to build many blocks at a time, short enough that a key press
// or a click is answered without a noticeable wait.
constexpr int SliceMs = 40;

} // namespace

ReportBatch::ReportBatch(QStringList names, Detail detail, ReportTextBox *target, QObject *parent)
    : QObject(parent)
    , m_names(std::move(names))
    , m_detail(std::move(detail))
    , m_target(target)
{}

void ReportBatch::start()
{
    if (m_target)
        m_target->clear();
    m_next = 0;
    m_running = true;
    emit progress(0, total());
    QTimer::singleShot(0, this, &ReportBatch::slice);
}

void ReportBatch::cancel()
{
    if (m_running)
        end(false);
}

void ReportBatch::slice()
{
    if (!m_running)
        return;
    if (!m_target) {
        end(false);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QString text;
    while (m_next < total() && clock.elapsed() < SliceMs)
        text += m_detail(m_names[m_next++]);
    m_target->append(text);
    emit progress(m_next, total());
    if (m_next < total())
        QTimer::singleShot(0, this, &ReportBatch::slice);
    else
        end(true);
}

void ReportBatch::end(bool complete)
{
    m_running = false;
    emit finished(complete);
}
