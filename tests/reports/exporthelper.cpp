// Writes every sale of a database into a workbook in a process of its own, so
// that a test can run it under strace and make its system calls fail.
//
//   exporthelper DATABASE WORKBOOK
//
// Exits 0 when the workbook was written, 1 when the export failed (its message
// on standard error), 2 when the database cannot be read. Nothing is printed
// before the export ends, so that every write it makes belongs to the export.

#include "DbConnection.h"
#include "RecordSet.h"
#include "WriteWorkbook.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    DbError error;
    const auto db = DbConnection::open(QString::fromLocal8Bit(argv[1]),
                                       DbConnection::OpenMode::Existing, &error);
    const auto rs =
        db ? RecordSet::open(*db, QStringLiteral("SELECT * FROM tblBookSell ORDER BY ID"), {},
                             &error)
           : nullptr;
    if (!rs) {
        std::fprintf(stderr, "%s\n", error.message.toLocal8Bit().constData());
        return 2;
    }
    const WorkbookResult result = WriteWorkbook(*rs, QString::fromLocal8Bit(argv[2]));
    if (result.status == WorkbookResult::Written)
        return 0;
    std::fprintf(stderr, "%s\n", result.message.toLocal8Bit().constData());
    return 1;
}
