#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class ReportTextBox;

// Builds a report of one block per name (the all-groups and all-members
// reports) into a text box in short slices between the events of the window,
// so the window stays responsive, the text grows in view and the progress can
// be shown. The blocks of a run of names are built at once by details(run),
// from fresh queries stepped to their end within the slice, so nothing holds
// the database file between slices and no more than a run's text is held
// beside the text box's.
// Stopping halfway leaves the text built so far; nothing else changes.
class ReportBatch : public QObject
{
    Q_OBJECT

public:
    using Details = std::function<QString(const QStringList &names)>;

    ReportBatch(QStringList names, Details details, ReportTextBox *target,
                QObject *parent = nullptr);

    // Empties the text box and starts; the blocks follow from the event loop.
    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    int total() const { return int(m_names.size()); }
    int done() const { return m_next; }

signals:
    void progress(int done, int total);
    // Once all names are done, or when cancelled.
    void finished(bool complete);

private:
    void slice();
    void end(bool complete);

    QStringList m_names;
    Details m_details;
    qsizetype m_run = 16; // names per call of m_details, fitted to the slice
    QPointer<ReportTextBox> m_target;
    int m_next = 0;
    bool m_running = false;
};
