#include "frmSalesChart.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "Messages.h"
#include "PeriodSpan.h"
#include "PrinterChoice.h"
#include "ReportForm.h"
#include "Session.h"
#include "ShopFiles.h"
#include "Twips.h"
#include "WriteWorkbook.h"
#include "clsCurrentDb.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ToggleWidth = 1215;
constexpr int ButtonHeight = 330;

QString dayText(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd");
}

QString daysText(const QDate &first, const QDate &last)
{
    return first == last ? dayText(first) : dayText(first) + QStringLiteral(" 至 ") + dayText(last);
}

// What a bar stands for, as its tooltip says it: what was sold, what came
// back and the net, money with its decimals.
QString figureTip(const QString &heading, const SalesFigure &figure)
{
    QString tip = heading + QStringLiteral("\n售出 %1 笔 %2 本,金额 %3")
                                .arg(figure.sold.lines)
                                .arg(figure.sold.quantity)
                                .arg(figure.sold.amount.toMoneyText());
    if (figure.returned.lines > 0)
        tip += QStringLiteral("\n退货 %1 本,退款 %2")
                   .arg(figure.returned.quantity)
                   .arg(figure.returned.amount.toMoneyText());
    return tip + QStringLiteral("\n净售 %1 本,金额 %2")
                     .arg(figure.netQuantity())
                     .arg(figure.netAmount().toMoneyText());
}

// A name as an axis shows it: an empty one would be no label at all.
QString shownName(const QString &name)
{
    return name.trimmed().isEmpty() ? QStringLiteral("(未填写)") : name;
}

// A value axis from the lowest to the highest bar and 0, with a few ticks:
// copies on whole numbers (1, 2 or 5 times a power of ten apart).
void fitAxis(QValueAxis *axis, const QList<double> &values, bool whole)
{
    double low = 0;
    double high = 0;
    for (const double v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    if (low == high)
        high = 1;
    if (!whole) {
        axis->setRange(low, high);
        axis->applyNiceNumbers();
        return;
    }
    constexpr double MostSteps = 5;
    double step = 1;
    for (double power = 1;; power *= 10) {
        const auto fits = [&](double s) { return (high - low) / s <= MostSteps; };
        if (fits(power)) {
            step = power;
            break;
        }
        if (fits(2 * power)) {
            step = 2 * power;
            break;
        }
        if (fits(5 * power)) {
            step = 5 * power;
            break;
        }
    }
    const double from = std::floor(low / step) * step;
    const double to = std::ceil(high / step) * step;
    axis->setRange(from, to);
    axis->setTickCount(int(std::lround((to - from) / step)) + 1);
}

// Writes image at path as a PNG file, under the name "….png.part" until it
// is whole and read back, like every file of the exports folder.
bool writeImageFile(const QImage &image, const QString &path, QString *why)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        *why = QStringLiteral("无法建立文件夹 %1")
                   .arg(QDir::toNativeSeparators(target.absolutePath()));
        return false;
    }
    RemoveLeftoverParts(target.absolutePath(), QStringLiteral("*.png.part"));
    const PartFile part(path + QStringLiteral(".part"));
    if (!part.isValid() || !CreateShopFile(part.path()) || !image.save(part.path(), "PNG") ||
        QImageReader(part.path(), "PNG").size() != image.size()) {
        *why = QStringLiteral("无法写入文件 %1").arg(shown);
        QFile::remove(part.path());
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(part.path(), path)) {
        *why = QStringLiteral("无法写入文件 %1").arg(shown);
        return false;
    }
    return true;
}

} // namespace

frmSalesChart::frmSalesChart(clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("frmSalesChart"));
    setWindowTitle(QStringLiteral("销售图表"));

    // Along the top: the four toggles, the two dates, the buttons.
    m_toggles = new PeriodToggles({QStringLiteral("本日销售"), QStringLiteral("本周销售"),
                                   QStringLiteral("本月销售"), QStringLiteral("全部销售")},
                                  this, [this](int index) { ShowToggle(index); });
    auto *top = new QHBoxLayout;
    for (int i = 0; i < m_toggles->count(); ++i) {
        chkDate(i)->setFixedSize(Pixels(ToggleWidth), Pixels(ButtonHeight));
        top->addWidget(chkDate(i));
    }
    top->addSpacing(Pixels(240));
    const auto dateBox = [this](const char *name) {
        auto *box = new QDateEdit(this);
        box->setObjectName(QLatin1String(name));
        box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        box->setCalendarPopup(true);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("2027-01-02")) +
                             Pixels(600));
        return box;
    };
    m_first = dateBox("dtpFirst");
    m_last = dateBox("dtpLast");
    top->addWidget(new QLabel(QStringLiteral("从"), this));
    top->addWidget(m_first);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(m_last);
    const auto button = [this, top](const char *name, const QString &caption,
                                    void (frmSalesChart::*handler)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumHeight(Pixels(ButtonHeight));
        connect(b, &QPushButton::clicked, this, handler);
        top->addWidget(b);
        return b;
    };
    m_days = button("cmdDays", QStringLiteral("按日期查看"), &frmSalesChart::cmdDays_Click);
    top->addStretch(1);
    m_image = button("cmdImage", QStringLiteral("保存图片"), &frmSalesChart::cmdImage_Click);
    m_pdf = button("cmdPdf", QStringLiteral("保存PDF"), &frmSalesChart::cmdPdf_Click);
    m_print = button("cmdPrint", QStringLiteral("打印…"), &frmSalesChart::cmdPrint_Click);
    m_close = button("Command2", QStringLiteral("关闭"), &frmSalesChart::Command2_Click);
    SetCancelButton(this, m_close);

    m_lblSpan = new QLabel(this);
    m_lblSpan->setObjectName(QStringLiteral("lblSpan"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabViews"));
    m_tabs->addTab(makeView(Trend), QStringLiteral("销售走势"));
    m_tabs->addTab(makeView(Top), QStringLiteral("畅销排行"));
    m_tabs->addTab(makeView(Groups), QStringLiteral("团体购买"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int view) {
        if (view >= 0 && view < 3 && m_stale[view])
            readView(view);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lblSpan);
    layout->addWidget(m_tabs, 1);

    const QDate today = QDate::currentDate();
    m_first->setDate(QDate(today.year(), today.month(), 1));
    m_last->setDate(today);
    resize(Pixels(14400), Pixels(9000));
}

frmSalesChart::~frmSalesChart() = default;

clsCurrentDb &frmSalesChart::database() const
{
    return m_db ? *m_db : CurrentDb();
}

QWidget *frmSalesChart::makeView(View view)
{
    auto *page = new QWidget;
    switch (view) {
    case Trend: {
        page->setObjectName(QStringLiteral("pageTrend"));
        makeBars(Amount, QStringLiteral("净售金额"), QStringLiteral("净售金额(元)"),
                 QStringLiteral("金额(元)"), true, Time);
        makeBars(Copies, QStringLiteral("净售册数"), QStringLiteral("净售册数(本)"),
                 QStringLiteral("册数(本)"), false, Time);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(m_bars[Amount].view, 1);
        layout->addWidget(m_bars[Copies].view, 1);
        m_lblTotals = new QLabel(page);
        m_lblTotals->setObjectName(QStringLiteral("lblTotals"));
        layout->addWidget(m_lblTotals);
        break;
    }
    case Top: {
        page->setObjectName(QStringLiteral("pageTop"));
        makeBars(TopBooks, QStringLiteral("销量前十的书籍"), QStringLiteral("净售册数(本)"),
                 QStringLiteral("册数(本)"), false, Ranked);
        makeBars(TopCategories, QStringLiteral("销量前十的类别"), QStringLiteral("净售册数(本)"),
                 QStringLiteral("册数(本)"), false, Ranked);
        auto *layout = new QHBoxLayout(page);
        layout->addWidget(m_bars[TopBooks].view, 3);
        layout->addWidget(m_bars[TopCategories].view, 2);
        break;
    }
    case Groups: {
        page->setObjectName(QStringLiteral("pageGroups"));
        makeBars(GroupAmount, QStringLiteral("各团体净购金额"), QStringLiteral("净购金额(元)"),
                 QStringLiteral("金额(元)"), true, Named);
        makeBars(GroupCopies, QStringLiteral("各团体净购册数"), QStringLiteral("净购册数(本)"),
                 QStringLiteral("册数(本)"), false, Named);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(m_bars[GroupAmount].view, 1);
        layout->addWidget(m_bars[GroupCopies].view, 1);
        break;
    }
    }
    return page;
}

void frmSalesChart::makeBars(Chart which, const QString &title, const QString &setName,
                             const QString &axis, bool money, Layout layout)
{
    Bars &bars = m_bars[which];
    bars.title = title;
    bars.layout = layout;
    bars.chart = new QChart;
    bars.chart->setAnimationOptions(QChart::NoAnimation);
    bars.chart->setTitle(title);
    bars.chart->setMargins(QMargins(4, 4, 4, 4));
    bars.chart->legend()->setAlignment(Qt::AlignBottom);
    bars.set = new QBarSet(setName);
    QAbstractBarSeries *series = nullptr;
    if (layout == Ranked) {
        series = new QHorizontalBarSeries;
        // The copies written in each bar, at its end.
        series->setLabelsVisible(true);
        series->setLabelsFormat(QStringLiteral("@value"));
        series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    } else {
        series = new QBarSeries;
    }
    series->setBarWidth(0.7);
    series->append(bars.set);
    bars.set->setLabelColor(Qt::white);
    bars.chart->addSeries(series);
    if (layout == Time) {
        // Bars by their place, every day or every few named under its bar.
        bars.times = new QCategoryAxis;
        bars.times->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        bars.times->setGridLineVisible(false);
        bars.nameAxis = bars.times;
    } else {
        bars.names = new QBarCategoryAxis;
        bars.nameAxis = bars.names;
    }
    bars.values = new QValueAxis;
    bars.values->setTitleText(axis);
    bars.values->setLabelFormat(money ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
    bars.whole = !money;
    bars.chart->addAxis(bars.nameAxis, layout == Ranked ? Qt::AlignLeft : Qt::AlignBottom);
    bars.chart->addAxis(bars.values, layout == Ranked ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(bars.nameAxis);
    series->attachAxis(bars.values);
    bars.view = new QChartView(bars.chart);
    bars.view->setObjectName(QStringLiteral("chart%1").arg(int(which)));
    bars.view->setRenderHint(QPainter::Antialiasing);
    connect(bars.set, &QBarSet::hovered, bars.view, [this, which](bool on, int index) {
        const Bars &b = m_bars[which];
        // A ranked chart holds its bars the other way up.
        const qsizetype bar = b.layout == Ranked ? b.tips.size() - 1 - index : index;
        if (on && bar >= 0 && bar < b.tips.size())
            QToolTip::showText(QCursor::pos(), b.tips.at(bar), b.view);
        else
            QToolTip::hideText();
    });
}

void frmSalesChart::fill(Chart which, const QStringList &names, const QList<double> &values,
                         const QStringList &tips, const QString &title)
{
    Bars &bars = m_bars[which];
    bars.shownNames = names;
    bars.tips = tips;
    QList<double> axisValues = values;
    bars.set->remove(0, bars.set->count());
    if (bars.layout == Time) {
        // As many names as fit side by side: every day of a month would crowd.
        const QStringList old = bars.times->categoriesLabels();
        for (const QString &label : old)
            bars.times->remove(label);
        const qsizetype every = std::max<qsizetype>(1, (names.size() + 15) / 16);
        for (qsizetype i = 0; i < names.size(); i += every)
            bars.times->append(names.at(i), double(i));
        bars.times->setRange(-0.5, std::max<qsizetype>(names.size(), 1) - 0.5);
    } else {
        QStringList axisNames = names;
        // A ranked chart has the first at the top: its axis counts from below.
        if (bars.layout == Ranked) {
            std::reverse(axisNames.begin(), axisNames.end());
            std::reverse(axisValues.begin(), axisValues.end());
        }
        bars.names->clear();
        bars.names->setCategories(axisNames);
    }
    bars.set->append(axisValues);
    fitAxis(bars.values, values, bars.whole);
    bars.chart->setTitle(names.isEmpty() ? title + QStringLiteral("(没有销售)") : title);
}

QChartView *frmSalesChart::chart(Chart which) const
{
    return m_bars[which].view;
}

QList<double> frmSalesChart::values(Chart which) const
{
    const Bars &bars = m_bars[which];
    QList<double> list;
    for (int i = 0; i < bars.set->count(); ++i)
        list << bars.set->at(i);
    if (bars.layout == Ranked)
        std::reverse(list.begin(), list.end());
    return list;
}

QStringList frmSalesChart::names(Chart which) const
{
    return m_bars[which].shownNames;
}

QStringList frmSalesChart::tips(Chart which) const
{
    return m_bars[which].tips;
}

QPushButton *frmSalesChart::chkDate(int index) const
{
    return m_toggles->chkDate(index);
}

void frmSalesChart::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
    chkDate_Click(2);
    // Brought back to the front, it shows what was sold or returned meanwhile.
    WhenActivatedAgain(this, [this] { refreshIfChanged(); });
}

void frmSalesChart::chkDate_Click(int index)
{
    m_toggles->chkDate_Click(index);
}

void frmSalesChart::ShowToggle(int index)
{
    if (!m_toggles->Toggling()) {
        // Called from outside: pressed as a click presses it, which comes back here.
        m_toggles->chkDate_Click(index);
        return;
    }
    const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
    showPeriod(ChartPeriod::ofToggle(PeriodFromIndex(index), today), index);
}

void frmSalesChart::ShowDays(const QDate &first, const QDate &last)
{
    m_toggles->releaseAll();
    m_first->setDate(std::min(first, last));
    m_last->setDate(std::max(first, last));
    showPeriod(ChartPeriod::ofDays(first, last), -1);
}

void frmSalesChart::cmdDays_Click()
{
    ShowDays(m_first->date(), m_last->date());
}

void frmSalesChart::showPeriod(const ChartPeriod &period, int toggle)
{
    m_period = period;
    m_toggle = toggle;
    m_lblSpan->setText(periodText());
    std::fill(std::begin(m_stale), std::end(m_stale), true);
    readView(m_tabs->currentIndex());
}

QString frmSalesChart::periodText() const
{
    if (m_toggle < 0)
        return daysText(m_period.first, m_period.last);
    return chkDate(m_toggle)->text() + QStringLiteral("    ") +
           PeriodSpanText(m_period.period, m_period.today);
}

void frmSalesChart::readView(int view)
{
    m_version = SalesDataVersion(database());
    switch (view) {
    case Trend:
        readTrend();
        break;
    case Top:
        readTop();
        break;
    case Groups:
        readGroups();
        break;
    default:
        return;
    }
    m_stale[view] = false;
    emit viewRead(view);
}

void frmSalesChart::failed(const QString &why)
{
    ShowMessage(why, Desktop::Information);
}

void frmSalesChart::readTrend()
{
    QString why;
    const std::optional<SalesOverTime> time = SalesByTime(database(), m_period, &why);
    QStringList names, tips;
    QList<double> amounts, copies;
    QString step = QStringLiteral("每日");
    if (time) {
        for (const SalesFigure &bar : time->bars) {
            names << bar.name;
            amounts << bar.netAmount().toDouble();
            copies << double(bar.netQuantity());
            tips << figureTip(daysText(bar.first, bar.last), bar);
        }
        if (time->step == TimeStep::Week)
            step = QStringLiteral("每周");
        else if (time->step == TimeStep::Month)
            step = QStringLiteral("每月");
        // The days the bars cover: for all, from the first sale to the last.
        if (m_toggle >= 0 && m_period.period == Period::All && time->first.isValid())
            m_lblSpan->setText(periodText() + QStringLiteral("  (") +
                               daysText(time->first, time->last) + u')');
        else if (m_toggle >= 0)
            m_lblSpan->setText(chkDate(m_toggle)->text() + QStringLiteral("    ") +
                               PeriodSpanText(m_period.period, m_period.today, time->last));
    }
    const QString axis = step == QStringLiteral("每日")   ? QStringLiteral("日期")
                         : step == QStringLiteral("每周") ? QStringLiteral("周(自周一起)")
                                                          : QStringLiteral("月份");
    m_bars[Amount].times->setTitleText(axis);
    m_bars[Copies].times->setTitleText(axis);
    fill(Amount, names, amounts, tips, step + QStringLiteral("净售金额"));
    fill(Copies, names, copies, tips, step + QStringLiteral("净售册数"));
    // The same line as 日销售's under the same period: the sales, the returns
    // and what the receipts were paid by kind.
    m_lblTotals->setText(time ? SalesTotalsText(time->sold, time->returned) +
                                    PaymentTotalsText(SumPayments(
                                        database(), m_period.on(QStringLiteral("卖书时间"))))
                              : QString());
    if (!time)
        failed(why);
}

void frmSalesChart::readTop()
{
    QString why;
    const std::optional<QList<SalesFigure>> books =
        ::TopBooks(database(), m_period, TopCount, &why);
    const std::optional<QList<SalesFigure>> categories =
        books ? ::TopCategories(database(), m_period, TopCount, &why) : std::nullopt;
    const auto show = [&](Chart which, const std::optional<QList<SalesFigure>> &figures) {
        QStringList names, tips;
        QList<double> copies;
        for (const SalesFigure &f : figures.value_or(QList<SalesFigure>())) {
            const QString name = which == TopBooks ? QStringLiteral("%1(%2)").arg(shownName(f.book),
                                                                                  shownName(f.name))
                                                   : shownName(f.name);
            names << name;
            copies << double(f.netQuantity());
            tips << figureTip(name, f);
        }
        fill(which, names, copies, tips, m_bars[which].title);
    };
    show(TopBooks, books);
    show(TopCategories, categories);
    if (!categories)
        failed(why);
}

void frmSalesChart::readGroups()
{
    QString why;
    std::optional<QList<SalesFigure>> groups = SalesByGroup(database(), m_period, &why);
    QList<SalesFigure> bars = groups.value_or(QList<SalesFigure>());
    // Beyond the first groups, the rest are one bar, so that every name can
    // be read and the bars still add up to the period.
    if (bars.size() > GroupBars) {
        SalesFigure rest;
        rest.name = QStringLiteral("其他单位(%1 个)").arg(bars.size() - GroupBars + 1);
        for (qsizetype i = GroupBars - 1; i < bars.size(); ++i) {
            const SalesFigure &f = bars.at(i);
            rest.sold.lines += f.sold.lines;
            rest.sold.quantity += f.sold.quantity;
            rest.sold.amount = rest.sold.amount + f.sold.amount;
            rest.returned.lines += f.returned.lines;
            rest.returned.quantity += f.returned.quantity;
            rest.returned.amount = rest.returned.amount + f.returned.amount;
        }
        bars.resize(GroupBars - 1);
        bars << rest;
    }
    QStringList names, tips;
    QList<double> amounts, copies;
    for (const SalesFigure &f : bars) {
        names << shownName(f.name);
        amounts << f.netAmount().toDouble();
        copies << double(f.netQuantity());
        tips << figureTip(shownName(f.name), f);
    }
    fill(GroupAmount, names, amounts, tips, m_bars[GroupAmount].title);
    fill(GroupCopies, names, copies, tips, m_bars[GroupCopies].title);
    if (!groups)
        failed(why);
}

void frmSalesChart::refreshIfChanged()
{
    const QVariantList now = SalesDataVersion(database());
    if (!now.isEmpty() && now == m_version)
        return;
    std::fill(std::begin(m_stale), std::end(m_stale), true);
    readView(m_tabs->currentIndex());
}

bool frmSalesChart::SaveImage(const QString &path, const QSize &size, QString *why) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        *why = QStringLiteral("图片太大,没有保存。");
        return false;
    }
    image.fill(Qt::white);
    {
        // The window's name, the view and the period on a line above the charts.
        QPainter painter(&image);
        const int line = painter.fontMetrics().height() * 3 / 2;
        const QRect heading(line / 2, 0, image.width() - line, line);
        painter.drawText(heading, Qt::AlignLeft | Qt::AlignVCenter,
                         windowTitle() + QStringLiteral("    ") +
                             m_tabs->tabText(m_tabs->currentIndex()) + QStringLiteral("    ") +
                             m_lblSpan->text());
        paintView(painter, image.rect().adjusted(0, line, 0, 0));
    }
    return writeImageFile(image, path, why);
}

void frmSalesChart::paintView(QPainter &painter, const QRect &target) const
{
    const int view = m_tabs->currentIndex();
    const Chart first = view == Trend ? Amount : view == Top ? TopBooks : GroupAmount;
    QRect area = target;
    // The totals line of the amounts and copies under their charts.
    if (view == Trend && !m_lblTotals->text().isEmpty()) {
        const int line = painter.fontMetrics().height() * 3 / 2;
        painter.drawText(QRect(area.left(), area.bottom() - line, area.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, m_lblTotals->text());
        area.setBottom(area.bottom() - line);
    }
    // The two charts as they stand on the screen, scaled alike to fill the area.
    const QWidget *page = m_tabs->widget(view);
    const QRect a = m_bars[first].view->geometry();
    const QRect b = m_bars[first + 1].view->geometry();
    const QRect both = a.united(b);
    if (both.isEmpty() || area.isEmpty() || !page)
        return;
    const double sx = double(area.width()) / both.width();
    const double sy = double(area.height()) / both.height();
    for (const Chart which : {first, Chart(first + 1)}) {
        const QRect g = m_bars[which].view->geometry().translated(-both.topLeft());
        const QRectF into(area.left() + g.left() * sx, area.top() + g.top() * sy, g.width() * sx,
                          g.height() * sy);
        m_bars[which].view->render(&painter, into, m_bars[which].view->viewport()->rect(),
                                   Qt::IgnoreAspectRatio);
    }
}

bool frmSalesChart::PaintPage(QPagedPaintDevice *device) const
{
    device->setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRect page(0, 0, device->width(), device->height());
    QFont heading = painter.font();
    heading.setPointSizeF(13);
    heading.setBold(true);
    painter.setFont(heading);
    const int headingHeight = painter.fontMetrics().height() * 3 / 2;
    painter.drawText(QRect(page.left(), page.top(), page.width(), headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle() + QStringLiteral("    ") +
                         m_tabs->tabText(m_tabs->currentIndex()));
    QFont body = painter.font();
    body.setPointSizeF(9);
    body.setBold(false);
    painter.setFont(body);
    const int line = painter.fontMetrics().height() * 3 / 2;
    painter.drawText(QRect(page.left(), page.top() + headingHeight, page.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, m_lblSpan->text());
    // The charts keep the proportions they have on the screen.
    QRect area(page.left(), page.top() + headingHeight + line, page.width(),
               page.height() - headingHeight - line);
    const QWidget *shown = m_tabs->currentWidget();
    if (shown && shown->width() > 0 && shown->height() > 0) {
        const double scale = std::min(double(area.width()) / shown->width(),
                                      double(area.height()) / shown->height());
        area.setSize(QSize(int(shown->width() * scale), int(shown->height() * scale)));
    }
    paintView(painter, area);
    return painter.end();
}

QString frmSalesChart::exportPath(const QString &suffix) const
{
    return NewExportPath(ExportFolder(), windowTitle(), QDateTime::currentDateTime(), suffix);
}

void frmSalesChart::cmdImage_Click()
{
    const QString path = exportPath(QStringLiteral("png"));
    const QWidget *shown = m_tabs->currentWidget();
    QString why;
    if (!SaveImage(path, shown->size(), &why)) {
        ShowMessage(why, Desktop::Information);
        return;
    }
    ShowMessage(QStringLiteral("图表已保存为图片 %1。").arg(QDir::toNativeSeparators(path)),
                Desktop::Information);
}

void frmSalesChart::cmdPdf_Click()
{
    const QString path = exportPath(QStringLiteral("pdf"));
    QString why;
    if (!WritePdfFile(
            path, [this](QPrinter &printer) { return PaintPage(&printer); }, &why)) {
        ShowMessage(why, Desktop::Information);
        return;
    }
    ShowMessage(QStringLiteral("图表已保存为 PDF 文件 %1。").arg(QDir::toNativeSeparators(path)),
                Desktop::Information);
}

void frmSalesChart::cmdPrint_Click()
{
    const bool shown = Desktop::instance().previewPrint(
        windowTitle(), [this](QPagedPaintDevice *device) { PaintPage(device); });
    if (!shown)
        ShowMessage(QStringLiteral("这台电脑不能打印,没有打开打印预览。"), Desktop::Information);
}

void frmSalesChart::Command2_Click()
{
    CloseForm(this);
}
