/*
 * Maps the shop's details and this counter's receipt output to keys of the settings file and back.
 * Each reader and its writer share the key constants, so both sides stay in step.
 */
#include "ReceiptSettings.h"

#include "Settings.h"
#include "ShopFiles.h"

namespace {

const QString ShopNameKey = QStringLiteral("ShopName");
const QString ShopAddressKey = QStringLiteral("ShopAddress");
const QString ShopPhoneKey = QStringLiteral("ShopPhone");
const QString ThanksKey = QStringLiteral("ReceiptThanks");
const QString PaperKeyName = QStringLiteral("ReceiptPaper");
const QString PrinterKey = QStringLiteral("ReceiptPrinter");
const QString PdfKey = QStringLiteral("ReceiptPdf");

} // namespace

QString DefaultThanks()
{
    return QStringLiteral("谢谢惠顾,欢迎再次光临!");
}

ShopDetails ReadShopDetails()
{
    // The values fill ShopDetails by position, so their order must follow the order of its fields.
    return {ReadIni(ShopNameKey), ReadIni(ShopAddressKey), ReadIni(ShopPhoneKey),
            ReadIni(ThanksKey, DefaultThanks())};
}

void WriteShopDetails(const ShopDetails &shop)
{
    WriteIni(ShopNameKey, shop.name.trimmed());
    WriteIni(ShopAddressKey, shop.address.trimmed());
    WriteIni(ShopPhoneKey, shop.phone.trimmed());
    WriteIni(ThanksKey, shop.thanks.trimmed());
}

ReceiptOutput ReadReceiptOutput()
{
    ReceiptOutput output;
    // A missing or unknown paper name gives no value and falls back to the 80 mm roll.
    output.paper = PaperFromKey(ReadIni(PaperKeyName)).value_or(ReceiptPaper::Roll80);
    output.printer = ReadIni(PrinterKey);
    output.toPdf = ReadIni(PdfKey) == QStringLiteral("1");
    output.pdfFolder = ExportFolder();
    return output;
}

// The PDF folder is not stored, because ReadReceiptOutput takes it from ExportFolder() each time.
void WriteReceiptOutput(const ReceiptOutput &output)
{
    WriteIni(PaperKeyName, PaperKey(output.paper));
    WriteIni(PrinterKey, output.printer);
    WriteIni(PdfKey, output.toPdf ? QStringLiteral("1") : QStringLiteral("0"));
}
