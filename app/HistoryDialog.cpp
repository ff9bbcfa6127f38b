/*
 * Turns measurements into offset records and shows them as a plot, a table and CSV text.
 * OffsetRecordOf makes a record from a measurement; the vector of records stays with the caller.
 * The dialog and its plot hold references to that one vector, so it must outlive both. After the
 * vector changes, Refresh has to be called: it refills the table and asks the plot to repaint,
 * while the CSV button reads the vector at the moment of the click.
 */
#include "app/HistoryDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/base/rtl/DateTimeText.h"
#include "core/measure/Offset.h"

namespace sarnovik {
namespace {

// 24 × 60 × 60 × 1000, the factor from a TDateTime's days to milliseconds.
constexpr double kMsPerDay = 86'400'000.0;

// Local time as "2013-04-08 08:00:05.250".
QString LocalText(rtl::TDateTime time) {
    // TDateTime counts days from 1899-12-30.
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return base.addMSecs(static_cast<qint64>(std::llround(time * kMsPerDay)))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Six decimals, so 1,500,000 ns gives "0.001500". QString::number writes a decimal point in every
// locale, which lets OffsetCsv use the result unquoted.
QString SecondsText(std::int64_t ns) { return QString::number(static_cast<double>(ns) / 1e9, 'f', 6); }

// A CSV field: quoted when it holds a comma, a quote or a line break.
QString CsvField(const QString& text) {
    // Text with none of the three characters goes out unchanged.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or the outer pair would be doubled
    // as well: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

std::optional<OffsetRecord> OffsetRecordOf(const sources::Measurement& m, const QString& address) {
    const std::optional<sources::Offset> offset = sources::OffsetOf(m);
    // Without an offset there is nothing to plot or list, so the caller gets no record and has to
    // check for that.
    if (!offset) return std::nullopt;
    OffsetRecord r;
    r.time = m.clockAfter;
    r.server = address;
    r.offsetNs = offset->offsetNs;
    r.errorNs = offset->errorNs;
    // False when the measurement has no ntp part, as well as when that part is not authenticated.
    r.authenticated = m.ntp && m.ntp->authenticated;
    switch (m.protocol) {
        case sources::ServerProtocol::TimeProtocol:
            r.protocol = QStringLiteral("RFC 868/TCP");
            break;
        case sources::ServerProtocol::TimeProtocolUdp:
            r.protocol = QStringLiteral("RFC 868/UDP");
            break;
        case sources::ServerProtocol::Sntp:
            r.protocol = QStringLiteral("SNTP");
            break;
        case sources::ServerProtocol::Nts:
            r.protocol = QStringLiteral("NTS");
            break;
        // Leaves the protocol text empty.
        case sources::ServerProtocol::Invalid:
            break;
    }
    return r;
}

QString OffsetCsv(const std::vector<OffsetRecord>& records) {
    QString csv = QStringLiteral("time,server,protocol,offset_s,error_s,authenticated\n");
    for (const OffsetRecord& r : records) {
        // The order of the fields must follow the header line above. Numbers and true/false cannot
        // hold a comma or a quote, so they skip CsvField.
        csv +=
            QStringList{CsvField(LocalText(r.time)), CsvField(r.server),
                        CsvField(r.protocol),        SecondsText(r.offsetNs),
                        SecondsText(r.errorNs),      r.authenticated ? QStringLiteral("true") : QStringLiteral("false")}
                .join(QLatin1Char(','));
        csv += QLatin1Char('\n');
    }
    return csv;
}

OffsetPlot::OffsetPlot(const std::vector<OffsetRecord>& records, QWidget* parent) : QWidget(parent), records_(records) {
    setObjectName(QStringLiteral("OffsetPlot"));
    setMinimumSize(240, 100);
}

void OffsetPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    // The wide left margin holds the two scale labels, which are drawn between 0 and 44 pixels.
    const QRectF area = QRectF(rect()).adjusted(48, 8, -8, -8);
    // The vertical scale holds every bar and the line of no offset.
    double top = 0.0;
    double bottom = 0.0;
    for (const OffsetRecord& r : records_) {
        // Both limits start at 0, which keeps the zero line in view. A single offset of 0.2 s with
        // an error of 0.05 s gives top 0.25 and bottom 0, since 0.15 is not below 0.
        top = std::max(top, static_cast<double>(r.offsetNs + r.errorNs) / 1e9);
        bottom = std::min(bottom, static_cast<double>(r.offsetNs - r.errorNs) / 1e9);
    }
    // With no records, or with offsets and errors near 0, the range would be almost nothing and
    // y() would divide by it. Half a millisecond more on each side keeps the divisor at 1 ms or
    // above.
    if (top - bottom < 1e-3) {
        top += 5e-4;
        bottom -= 5e-4;
    }
    // Widget coordinates grow downwards, hence the subtraction from the lower edge. With top 0.25
    // and bottom 0, an offset of 0.2 s lies at 80 % of the height above that edge.
    auto y = [&](double seconds) { return area.bottom() - (seconds - bottom) / (top - bottom) * area.height(); };
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRectF(0, area.top() - 6, 44, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(top, 'g', 3));
    p.drawText(QRectF(0, area.bottom() - 6, 44, 12), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(bottom, 'g', 3));
    p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
    p.drawLine(QPointF(area.left(), y(0.0)), QPointF(area.right(), y(0.0)));
    // An empty history still shows its scale and the zero line.
    if (records_.empty()) return;
    p.setRenderHint(QPainter::Antialiasing);
    // n records have n - 1 gaps, so five records stand a quarter of the width apart. One record
    // has no gap to divide by and is centred instead. Spacing follows the order, not the time
    // between measurements.
    const double step = records_.size() > 1 ? area.width() / static_cast<double>(records_.size() - 1) : 0.0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const OffsetRecord& r = records_[i];
        const double x = records_.size() > 1 ? area.left() + step * static_cast<double>(i) : area.center().x();
        const double offset = static_cast<double>(r.offsetNs) / 1e9;
        const double error = static_cast<double>(r.errorNs) / 1e9;
        // Green marks an authenticated measurement; the others take the palette's highlight
        // colour.
        const QColor colour = r.authenticated ? QColor(0x2e, 0x8b, 0x57) : palette().color(QPalette::Highlight);
        p.setPen(QPen(colour, 1));
        p.drawLine(QPointF(x, y(offset - error)), QPointF(x, y(offset + error)));
        // The caps reach 3 pixels to either side of the bar's ends, whatever the scale.
        p.drawLine(QPointF(x - 3, y(offset - error)), QPointF(x + 3, y(offset - error)));
        p.drawLine(QPointF(x - 3, y(offset + error)), QPointF(x + 3, y(offset + error)));
        p.setBrush(colour);
        p.drawEllipse(QPointF(x, y(offset)), 2.5, 2.5);
    }
}

HistoryDialog::HistoryDialog(const std::vector<OffsetRecord>& records, QWidget* parent)
    : QDialog(parent), records_(records) {
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(tr("偏差记录"));
    auto* column = new QVBoxLayout(this);
    // The plot gets the same vector as the table, not a copy, so both show the same records.
    Plot = new OffsetPlot(records_, this);
    column->addWidget(Plot, 1);
    Note = new QLabel(this);
    // Shows a note literally, even if it contains something that looks like markup.
    Note->setTextFormat(Qt::PlainText);
    column->addWidget(Note);

    Table = new QTableWidget(0, 6, this);
    Table->setHorizontalHeaderLabels(
        {tr("时间"), tr("服务器"), tr("协议"), tr("偏差（秒）"), tr("误差（秒）"), tr("NTS 认证")});
    // The cells are only copies of the records; an edit would not reach the vector or the CSV.
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->setVisible(false);
    Table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(Table, 2);

    auto* row = new QHBoxLayout;
    Periodic = new QCheckBox(tr("每 64 秒测量一次"), this);
    Periodic->setToolTip(
        tr("打开本窗口期间，每 64 秒询问一次服务器地址框中的服务器；服务器拒绝（kiss-o'-death）时停止"));
    row->addWidget(Periodic);
    row->addStretch(1);
    CopyCsv = new QPushButton(tr("复制为 CSV"), this);
    // Reads records_ when clicked, so the copy includes records added since the last Refresh.
    connect(CopyCsv, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(OffsetCsv(records_)); });
    row->addWidget(CopyCsv);
    column->addLayout(row);
    resize(520, 420);
    // Comes last because Refresh uses Table and Plot, which must exist by then.
    Refresh();
}

void HistoryDialog::Refresh() {
    // Fits the rows to the records; surplus rows go, together with their items.
    Table->setRowCount(static_cast<int>(records_.size()));
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const OffsetRecord& r = records_[i];
        const QStringList cells{LocalText(r.time),
                                r.server,
                                r.protocol,
                                SecondsText(r.offsetNs),
                                SecondsText(r.errorNs),
                                r.authenticated ? tr("是") : tr("否")};
        // The table owns its items and deletes the one that setItem replaces, so refilling leaks
        // nothing.
        for (int c = 0; c < cells.size(); ++c) Table->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
    }
    Table->resizeColumnsToContents();
    // Brings the last record into view.
    if (!records_.empty()) Table->scrollToBottom();
    // Only schedules a repaint; paintEvent then works out the scale again from the records.
    Plot->update();
}

void HistoryDialog::SetNote(const QString& note) { Note->setText(note); }

}  // namespace sarnovik
