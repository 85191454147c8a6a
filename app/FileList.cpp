/*
 * Fills a sortable table with one row per file and tells which rows are selected. SetFiles asks
 * DescribeFile about each name and stores the text to show and, beyond the name column, a plain
 * value under kSortRole. FileRow compares those values when the tree sorts, so numbers sort as
 * numbers. The constructor sets the columns and the first sort; a refill keeps the column the user
 * has since picked.
 */
#include "app/FileList.h"

#include "app/FileInfo.h"

#include <QDir>
#include <QHeaderView>

#include <algorithm>

namespace morvadel {

namespace {

constexpr int kSortRole = Qt::UserRole + 1;

// Names sort without regard to letter case, as the directory gives them; the other
// columns by their values, a row without one first, then by name.
class FileRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // By rate, 8000 comes before 44100, though as texts "44100 Hz" would come before "8000 Hz". A
    // row outside a tree has no sort column and compares by name.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column != TFileList::kName) {
            const QVariant a = data(column, kSortRole), b = other.data(column, kSortRole);
            if (a != b) {
                if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
                return a.toDouble() < b.toDouble();
            }
        }
        const QString x = text(TFileList::kName), y = other.text(TFileList::kName);
        const int byName = x.compare(y, Qt::CaseInsensitive);
        // Names that differ only in case still need a fixed order: "A.wav" and "a.wav" tie above,
        // and the exact comparison puts "A.wav" first.
        return byName != 0 ? byName < 0 : x < y;
    }
};

} // namespace

TFileList::TFileList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(kColumnCount);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Size"),
                     QStringLiteral("Rate"), QStringLiteral("Channels"), QStringLiteral("Length"),
                     QStringLiteral("Voice / bank")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view skip measuring each row, which holds only while all rows have the same height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(true);
    setSortingEnabled(true);
    sortByColumn(kName, Qt::AscendingOrder);
}

QTreeWidgetItem* TFileList::CurrentFileRow() const {
    QTreeWidgetItem* current = currentItem();
    // A Ctrl-click can deselect the current row and leave it current, so being current is not
    // enough.
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem*> rows = SelectedRows();
    return rows.isEmpty() ? nullptr : rows.front();
}

QList<QTreeWidgetItem*> TFileList::SelectedRows() const {
    QList<QTreeWidgetItem*> rows;
    // Going by index gives the order shown, whatever order the rows were clicked in.
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected()) rows.push_back(item(row));
    return rows;
}

void TFileList::SetFiles(const TFormatTable& formats, const QString& dir, const QStringList& names) {
    // With sorting on, rows would be sorted as they go in; off, one sort at the end does. clear()
    // deletes the old rows, so row pointers taken earlier are invalid from here on.
    setSortingEnabled(false);
    clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(names.size());
    const QDir folder(dir);
    for (const QString& name : names) {
        const TFileDescription about =
            DescribeFile(formats, folder.filePath(name).toStdString());
        // Has no owner until addTopLevelItems hands it to the tree.
        auto* row = new FileRow;
        row->setText(kName, name);
        row->setText(kType, QString::fromStdString(about.Type));
        row->setData(kType, kSortRole, QString::fromStdString(about.Type));
        row->setText(kSize, QString::fromStdString(SizeText(about.Size)));
        row->setData(kSize, kSortRole, static_cast<double>(about.Size));
        row->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
        if (about.SampleRate > 0) {
            row->setText(kRate, QStringLiteral("%1 Hz").arg(about.SampleRate));
            row->setText(kChannels, about.Channels == 1   ? QStringLiteral("mono")
                                    : about.Channels == 2 ? QStringLiteral("stereo")
                                                          : QString::number(about.Channels));
        }
        // Set even when the cell stays blank: the 0 sorts files that are not sounds before all
        // sounds.
        row->setData(kRate, kSortRole, about.SampleRate);
        row->setData(kChannels, kSortRole, about.Channels);
        row->setTextAlignment(kRate, Qt::AlignRight | Qt::AlignVCenter);
        if (about.Seconds) row->setText(kLength, QString::fromStdString(LengthText(*about.Seconds)));
        // -1 keeps a file without a length ahead of a sound of 0 seconds.
        row->setData(kLength, kSortRole, about.Seconds.value_or(-1.0));
        row->setTextAlignment(kLength, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(kFzName, QString::fromStdString(about.FzName));
        row->setData(kFzName, kSortRole, QString::fromStdString(about.FzName));
        row->setToolTip(kName, name);
        rows.push_back(row);
    }
    addTopLevelItems(rows);
    setSortingEnabled(true);   // sorts by the column the header shows
    // Each column as wide as what it shows; a long name gets at most half the list.
    for (int column = kName; column < kFzName; ++column) resizeColumnToContents(column);
    // The floor of 24 characters keeps names readable in a narrow list: at 200 pixels and 7 per
    // character, the limit is 168, not 100.
    const int widest = std::max(viewport()->width() / 2, fontMetrics().averageCharWidth() * 24);
    if (columnWidth(kName) > widest) setColumnWidth(kName, widest);
}

} // namespace morvadel
