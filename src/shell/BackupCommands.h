#pragma once

#include <functional>

class QObject;

// The administrator's backup and restore of the database in use, and the
// automatic backup of the day. The copies run beside the interface thread, so
// the windows repaint while a large file is copied and checked.

// 系统设置 → 备份数据库…: asks where to (a new file in the "备份" folder beside
// the database is proposed), copies, checks and tells where the copy is.
void BackupDatabase();

// 系统设置 → 恢复数据库…: asks for the backup and a confirmation, then has
// closeWindows close every screen (false: one stays open, said why, and
// nothing is restored), restores the backup and starts the program again, so
// that no window holds rows of the old file. False when nothing was restored.
bool RestoreDatabase(const std::function<bool()> &closeWindows);

// The first login of the day backs the database up to the "备份" folder and
// keeps the last fourteen such copies, in the background. A failure is told
// when the copy ends and changes nothing else: the person goes on working.
// With the day's copy it checks the stock ledger (StockLedger::
// FindDiscrepancies); what it finds is kept beside the backups and told to the
// next administrator who logs in. At every start it also removes the part
// files of backups and exports that no running copy is writing. A failure is
// told only while window is there.
void DailyBackup(QObject *window);
// Whether a daily backup has not yet told how it ended (tests wait for it
// before their database goes away).
bool DailyBackupRunning();
// Tests of the login, whose databases go away with each case, switch the
// daily backup off; the main window's tests keep it.
void SetDailyBackupEnabledForTesting(bool enabled);
