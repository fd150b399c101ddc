#pragma once

#include <QString>

#include <functional>
#include <memory>

class clsCurrentDb;
class QWidget;

// Runs the commit of a sale or a return away from the window's thread, so
// that a slow disk under the file (a share whose every sync takes seconds)
// does not freeze the windows: the commit runs on a thread of its own over a
// second connection to the same file, while this thread keeps painting. The
// person's clicks and keys wait in the queue until it is done, so that
// nothing starts twice; the wait cursor shows meanwhile, and past the bound
// of a lock wait the notice is told (true), and told again when it is over
// (false). A server, or a file the second connection cannot open, commits on
// this thread as before.
class CommitOffThread
{
public:
    using Notice = std::function<void(bool slow)>;

    explicit CommitOffThread(clsCurrentDb &db);
    ~CommitOffThread();
    CommitOffThread(const CommitOffThread &) = delete;
    CommitOffThread &operator=(const CommitOffThread &) = delete;

    // Runs commit with the connection to commit through, and returns when it
    // is done.
    void run(const std::function<void(clsCurrentDb &)> &commit, const Notice &notice);

    // How long the commit may take before the notice is told.
    static constexpr int SlowAfterMs = 3000;

private:
    clsCurrentDb &m_db;
    // The second connection, opened on the first commit and kept.
    std::unique_ptr<clsCurrentDb> m_commitDb;
    bool m_inline = false; // commits on this thread
};
