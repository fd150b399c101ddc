/*
 * Puts a wrapper around SQLite's default file system layer. The wrapper's own open gives each file
 * a method table that forwards to the real file. Writes, truncates, syncs and deletes pass through
 * step() first, which counts them and may fail them or end the process. The switches and the
 * counter are globals, so they act on all connections that use the layer together. install() has
 * to run before the connections under test are opened, and reset() clears switches and counter
 * between cases.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

sqlite3_vfs *g_real = nullptr;
// SQLite keeps the pointer it is given at registration, so this has to live as long as the
// process.
sqlite3_vfs g_vfs;
int g_steps = 0;
int g_exitBefore = 0;
int g_failFrom = 0;
bool g_failReads = false;
// Atomic, so that one thread can change the delay while another is in a sync.
std::atomic<int> g_syncDelayMs = 0;

struct FaultFile
{
    // Must stay the first member: SQLite hands back a pointer to it, and real() casts that pointer
    // to the whole FaultFile.
    sqlite3_file base;
    sqlite3_file *real; // the real file's own structure follows this one
};

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<FaultFile *>(file)->real;
}

// Counts one file-changing step; returns the error to give instead of taking it.
int step(int writeError)
{
    ++g_steps;
    // Steps count from 1 and the nth is not taken: with 3, two steps reach the disk. _Exit runs no
    // destructors or exit handlers, so SQLite cannot tidy its journal; stdout is flushed by hand
    // because its buffer could be lost.
    if (g_exitBefore > 0 && g_steps == g_exitBefore) {
        std::fflush(stdout);
        std::_Exit(9);
    }
    if (g_failFrom > 0 && g_steps >= g_failFrom)
        return writeError;
    return SQLITE_OK;
}

int faultClose(sqlite3_file *file)
{
    return real(file)->pMethods->xClose(real(file));
}

int faultRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    if (g_failReads)
        return SQLITE_IOERR_READ;
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int faultWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (const int rc = step(SQLITE_IOERR_WRITE))
        return rc;
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int faultTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    if (const int rc = step(SQLITE_IOERR_TRUNCATE))
        return rc;
    return real(file)->pMethods->xTruncate(real(file), size);
}

int faultSync(sqlite3_file *file, int flags)
{
    if (const int delay = g_syncDelayMs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The delay comes before this, so a sync that is made to fail still takes its time first.
    if (const int rc = step(SQLITE_IOERR_FSYNC))
        return rc;
    return real(file)->pMethods->xSync(real(file), flags);
}

int faultFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

int faultLock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int faultUnlock(sqlite3_file *file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int faultCheckReservedLock(sqlite3_file *file, int *out)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int faultFileControl(sqlite3_file *file, int op, void *arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int faultSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int faultDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Version 1: no shared memory and no memory mapping, which the rollback
// journal does not need.
const sqlite3_io_methods FaultMethods = {
    1,
    faultClose,
    faultRead,
    faultWrite,
    faultTruncate,
    faultSync,
    faultFileSize,
    faultLock,
    faultUnlock,
    faultCheckReservedLock,
    faultFileControl,
    faultSectorSize,
    faultDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int faultOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<FaultFile *>(file);
    // The real file's structure lies directly behind this one, in the room that install() adds to
    // szOsFile.
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    // SQLite calls xClose even after a failed open if pMethods is set, so this follows what the
    // real open left there.
    f->base.pMethods = f->real->pMethods ? &FaultMethods : nullptr;
    return rc;
}

int faultDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    if (const int rc = step(SQLITE_IOERR_DELETE))
        return rc;
    return g_real->xDelete(g_real, name, syncDir);
}

} // namespace

namespace FaultVfs {

void install()
{
    // A second run would find g_vfs itself as the default and make it forward to itself without
    // end.
    if (g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.zName = "vellomar-fault";
    g_vfs.szOsFile = int(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.xOpen = faultOpen;
    g_vfs.xDelete = faultDelete;
    g_vfs.pNext = nullptr;
    sqlite3_vfs_register(&g_vfs, 1);
}

void reset()
{
    g_steps = 0;
    g_exitBefore = 0;
    g_failFrom = 0;
    g_failReads = false;
    g_syncDelayMs = 0;
}

int steps()
{
    return g_steps;
}

void exitBeforeStep(int n)
{
    g_exitBefore = n;
}

void failReads(bool fail)
{
    g_failReads = fail;
}

void failStepsFrom(int n)
{
    g_failFrom = n;
}

void delaySyncs(int milliseconds)
{
    g_syncDelayMs = milliseconds;
}

} // namespace FaultVfs
