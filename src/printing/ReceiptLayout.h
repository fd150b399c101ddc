#pragma once

#include "PrintedReceipt.h"

#include <QString>

#include <optional>

class QPrinter;

// The paper a counter's receipts are printed on: a thermal roll 58 mm or
// 80 mm wide, or A4 sheets.
enum class ReceiptPaper { Roll58, Roll80, A4 };

// The paper's name in the settings file: "58", "80" or "A4" (any letter case).
QString PaperKey(ReceiptPaper paper);
std::optional<ReceiptPaper> PaperFromKey(const QString &key);

// The mark of a receipt sold offline (PrintedReceipt::offlineIdentity), and
// the part of the basket's identity it prints: its first 8 characters.
QString OfflineReceiptText();
QString OfflineReceiptTag(const QString &identity);

// Draws the receipt onto printer, whose output (a printer or a PDF file) is
// already chosen: sets its page (a roll: its width, as long as the receipt),
// then draws every line whole. Long titles, names and addresses wrap; the
// number columns narrow their type to fit the paper, and on paper too narrow
// even then each figure takes a line of its own. A4 goes on to a new sheet
// when one is full. False when the printer cannot be drawn on.
bool PaintReceipt(QPrinter &printer, const PrintedReceipt &receipt, ReceiptPaper paper);
