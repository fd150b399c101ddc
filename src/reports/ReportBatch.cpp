#include "ReportBatch.h"

#include "ReportTextBox.h"

#include <QTimer>

#include <algorithm>

namespace {

// Long enough to build many blocks at a time, short enough that a key press
// or a click is answered without a noticeable wait.
constexpr int SliceMs = 40;
constexpr qsizetype MaxRun = 4096;

} // namespace

ReportBatch::ReportBatch(QStringList names, Details details, ReportTextBox *target, QObject *parent)
    : QObject(parent)
    , m_names(std::move(names))
    , m_details(std::move(details))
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
    while (m_next < total() && clock.elapsed() < SliceMs) {
        const qint64 start = clock.elapsed();
        const qsizetype run = std::min<qsizetype>(m_run, total() - m_next);
        m_target->append(m_details(m_names.mid(m_next, run)));
        m_next += int(run);
        // Runs long enough that a query's cost is shared by many names, short
        // enough for several to fit in a slice.
        const qint64 took = clock.elapsed() - start;
        if (took < SliceMs / 8 && m_run < MaxRun)
            m_run *= 2;
        else if (took > SliceMs / 2 && m_run > 1)
            m_run /= 2;
    }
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
