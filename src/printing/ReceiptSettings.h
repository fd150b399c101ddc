#pragma once

#include "ReceiptLayout.h"

#include <QString>

// The shop as its receipts name it. The administrator edits it in 系统设置 →
// 小票设置; it is kept in the settings file (keys ShopName, ShopAddress,
// ShopPhone and ReceiptThanks).
struct ShopDetails
{
    QString name;
    QString address;
    QString phone;
    QString thanks; // the last line of a receipt
};

ShopDetails ReadShopDetails();
void WriteShopDetails(const ShopDetails &shop);

// The line of thanks a receipt ends with until the administrator sets another.
QString DefaultThanks();

// Where this counter's receipts go, from the settings file of this counter:
// ReceiptPaper (58, 80 or A4; 80 when absent or unknown), ReceiptPrinter (a
// printer's name; empty for the system's default printer) and ReceiptPdf
// (1: a PDF file in the exports folder instead of a printer, for a counter
// without one).
struct ReceiptOutput
{
    ReceiptPaper paper = ReceiptPaper::Roll80;
    QString printer;
    bool toPdf = false;
    QString pdfFolder; // where the PDF files go; ExportFolder() as read
};

ReceiptOutput ReadReceiptOutput();
void WriteReceiptOutput(const ReceiptOutput &output);
