#include "frmReceiptSettings.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "Messages.h"
#include "Permission.h"
#include "PrinterChoice.h"
#include "ReceiptPrinter.h"
#include "ReceiptSettings.h"
#include "Session.h"
#include "Settings.h"
#include "ShopFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A receipt that shows what the settings give: the shop as typed, two lines.
PrintedReceipt sampleReceipt(const ShopDetails &shop)
{
    PrintedReceipt r;
    r.shopName = shop.name;
    r.shopAddress = shop.address;
    r.shopPhone = shop.phone;
    r.thanks = shop.thanks;
    r.number = QStringLiteral("样张");
    r.time = QDateTime::currentDateTime();
    r.clerk = Session().CurrentUserName;
    r.member = QStringLiteral("会员姓名");
    r.level = QStringLiteral("会员类型");
    const Currency price = Currency::fromInteger(20);
    r.lines << PrintedLine{QStringLiteral("样张书名,一个很长的书名在窄纸上折成几行"),
                           QString(),
                           2,
                           price,
                           QStringLiteral("100%"),
                           price + price}
            << PrintedLine{QStringLiteral("短书名"), QString(), 1, price,
                           QStringLiteral("100%"),   price};
    r.total = Currency::fromInteger(60);
    r.payment = QStringLiteral("现金");
    r.given = Currency::fromInteger(100);
    r.change = Currency::fromInteger(40);
    return r;
}

} // namespace

frmReceiptSettings::frmReceiptSettings(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReceiptSettings"));
    setWindowTitle(QStringLiteral("小票设置"));

    auto *shopBox = new QGroupBox(QStringLiteral("书店(印在每张小票上)"), this);
    m_txtShopName = lineEdit(shopBox, "txtShopName");
    m_txtShopAddress = lineEdit(shopBox, "txtShopAddress");
    m_txtShopPhone = lineEdit(shopBox, "txtShopPhone");
    m_txtThanks = lineEdit(shopBox, "txtThanks");
    auto *shopForm = new QFormLayout(shopBox);
    shopForm->addRow(QStringLiteral("书店名称:"), m_txtShopName);
    shopForm->addRow(QStringLiteral("地址:"), m_txtShopAddress);
    shopForm->addRow(QStringLiteral("电话:"), m_txtShopPhone);
    shopForm->addRow(QStringLiteral("结尾的话:"), m_txtThanks);

    auto *counterBox = new QGroupBox(QStringLiteral("这台电脑打印小票"), this);
    m_cboPaper = new QComboBox(counterBox);
    m_cboPaper->setObjectName(QStringLiteral("cboPaper"));
    m_cboPaper->addItem(QStringLiteral("58 mm 热敏纸"), PaperKey(ReceiptPaper::Roll58));
    m_cboPaper->addItem(QStringLiteral("80 mm 热敏纸"), PaperKey(ReceiptPaper::Roll80));
    m_cboPaper->addItem(QStringLiteral("A4 纸"), PaperKey(ReceiptPaper::A4));
    m_cboPrinter = new QComboBox(counterBox);
    m_cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    m_lblFolder = new QLabel(counterBox);
    m_lblFolder->setObjectName(QStringLiteral("lblFolder"));
    m_lblFolder->setWordWrap(true);
    auto *counterForm = new QFormLayout(counterBox);
    counterForm->addRow(QStringLiteral("纸张:"), m_cboPaper);
    counterForm->addRow(QStringLiteral("打印机:"), m_cboPrinter);
    counterForm->addRow(QString(), m_lblFolder);

    m_cmdSample = button(this, "cmdSample", QStringLiteral("打印样张"));
    m_cmdSave = button(this, "cmdSave", QStringLiteral("保存"));
    m_cmdClose = button(this, "cmdClose", QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdSample);
    buttons->addStretch();
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(shopBox);
    layout->addWidget(counterBox);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_cmdSample, &QPushButton::clicked, this, &frmReceiptSettings::cmdSample_Click);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmReceiptSettings::cmdSave_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, [this] {
        if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
            window->close();
        else
            close();
    });
    connect(m_cboPrinter, &QComboBox::currentIndexChanged, this, &frmReceiptSettings::showFolder);
}

void frmReceiptSettings::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);

    const ShopDetails shop = ReadShopDetails();
    m_txtShopName->setText(shop.name);
    m_txtShopAddress->setText(shop.address);
    m_txtShopPhone->setText(shop.phone);
    m_txtThanks->setText(shop.thanks);

    const ReceiptOutput output = ReadReceiptOutput();
    m_cboPaper->setCurrentIndex(m_cboPaper->findData(PaperKey(output.paper)));
    m_cboPrinter->clear();
    m_cboPrinter->addItem(QStringLiteral("系统默认打印机"), QString());
    m_cboPrinter->addItem(QStringLiteral("存为 PDF 文件(不用打印机)"), QString());
    QStringList printers = PrinterNames();
    // A printer set here before and not found now stays to be seen (and chosen).
    if (!output.printer.isEmpty() && !printers.contains(output.printer))
        printers << output.printer;
    for (const QString &name : printers)
        m_cboPrinter->addItem(name, name);
    if (output.toPdf)
        m_cboPrinter->setCurrentIndex(PdfEntry);
    else if (!output.printer.isEmpty())
        m_cboPrinter->setCurrentIndex(m_cboPrinter->findData(output.printer));
    else
        m_cboPrinter->setCurrentIndex(DefaultPrinterEntry);
    showFolder();
}

void frmReceiptSettings::showFolder()
{
    m_lblFolder->setText(
        m_cboPrinter->currentIndex() == PdfEntry
            ? QStringLiteral("PDF 文件存在文件夹 %1").arg(QDir::toNativeSeparators(ExportFolder()))
            : QString());
}

namespace {

ReceiptOutput outputShown(const QComboBox *paper, const QComboBox *printer)
{
    ReceiptOutput output;
    output.paper = PaperFromKey(paper->currentData().toString()).value_or(ReceiptPaper::Roll80);
    output.toPdf = printer->currentIndex() == frmReceiptSettings::PdfEntry;
    output.printer = output.toPdf ? QString() : printer->currentData().toString();
    output.pdfFolder = ExportFolder();
    return output;
}

} // namespace

void frmReceiptSettings::cmdSample_Click()
{
    const ShopDetails shop{m_txtShopName->text().trimmed(), m_txtShopAddress->text().trimmed(),
                           m_txtShopPhone->text().trimmed(), m_txtThanks->text().trimmed()};
    PrintReceiptFor(this, sampleReceipt(shop), outputShown(m_cboPaper, m_cboPrinter));
}

void frmReceiptSettings::cmdSave_Click()
{
    // Rights follow the user's row: read again where the settings are written.
    if (!HasPermission(100))
        return;
    const ShopDetails shop{m_txtShopName->text().trimmed(), m_txtShopAddress->text().trimmed(),
                           m_txtShopPhone->text().trimmed(), m_txtThanks->text().trimmed()};
    const ReceiptOutput output = outputShown(m_cboPaper, m_cboPrinter);
    WriteShopDetails(shop);
    WriteReceiptOutput(output);
    // The settings file says nothing of a write it could not make: what it
    // holds now is read back.
    const ShopDetails kept = ReadShopDetails();
    const ReceiptOutput keptOutput = ReadReceiptOutput();
    if (kept.name != shop.name || kept.address != shop.address || kept.phone != shop.phone ||
        kept.thanks != shop.thanks || keptOutput.paper != output.paper ||
        keptOutput.printer != output.printer || keptOutput.toPdf != output.toPdf) {
        ShowMessage(
            QStringLiteral("小票设置没有保存:设置文件 %1 不能写入。")
                .arg(QDir::toNativeSeparators(AppFolder() + QStringLiteral("UserDefault.ini"))),
            Desktop::Information);
        return;
    }
    ShowMessage(QStringLiteral("小票设置已保存。"), Desktop::Information);
}
