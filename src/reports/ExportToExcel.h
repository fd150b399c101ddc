#pragma once

#include "WriteWorkbook.h"

#include <QString>

class RecordSet;

// Copies records into a new workbook in ExportFolder() and opens it in the
// desktop's spreadsheet program. An empty result does nothing at all. A result
// past the sheet's limits, a file that cannot be written and a desktop without
// a spreadsheet program each get a message naming the reason and the file. A
// long export shows its progress and can be cancelled; then nothing is left.
void ExportToExcel(const RecordSet &records, const QString &caption = QString());
