#pragma once
// 偏差记录…: every offset measured in this run, as a small plot (each offset with its error
// bar, in the order measured) and as a table, copied as CSV on request; and the choice to
// keep measuring the server box's server every 64 s while the history is open.

#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include <optional>

#include "core/base/rtl/DateTime.h"
#include "core/measure/Measurement.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace sarnovik {

// One measurement: when (local time), of which server, with which protocol, the offset (the
// server's clock minus ours) within its error, and whether NTS authenticated it.
struct OffsetRecord {
    rtl::TDateTime time = 0.0;
    QString server;
    QString protocol;
    std::int64_t offsetNs = 0;
    std::int64_t errorNs = 0;
    bool authenticated = false;
};

// A measurement's record under the address it was asked by; none for one without a time.
std::optional<OffsetRecord> OffsetRecordOf(const sources::Measurement& measurement, const QString& address);

// The records as CSV: a header line, then one line each (ISO local time, seconds to the
// microsecond), with quotes where a field needs them.
QString OffsetCsv(const std::vector<OffsetRecord>& records);

// The offsets left to right in the order measured, each a dot with its error bar, against
// the line of no offset.
class OffsetPlot : public QWidget {
public:
    explicit OffsetPlot(const std::vector<OffsetRecord>& records, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {360, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::vector<OffsetRecord>& records_;
};

class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    // `records` outlives the dialog (the window keeps them).
    explicit HistoryDialog(const std::vector<OffsetRecord>& records, QWidget* parent = nullptr);

    // The table and the plot anew from the records.
    void Refresh();
    // A line under the plot (why the periodic measuring stopped, say).
    void SetNote(const QString& note);

    QCheckBox* Periodic = nullptr;  // "每 64 秒测量一次"
    QTableWidget* Table = nullptr;
    OffsetPlot* Plot = nullptr;
    QPushButton* CopyCsv = nullptr;
    QLabel* Note = nullptr;

private:
    const std::vector<OffsetRecord>& records_;
};

}  // namespace sarnovik
