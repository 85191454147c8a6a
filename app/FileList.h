#pragma once
// The browser's file list: one row per file, its name first, then what the file's
// headers say of it. Several rows can be selected (Ctrl- and Shift-click); the commands
// for one file act on the current row. Sorted by name unless the user sorts by another
// column.

#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace morvadel {

class TFormatTable;

class TFileList : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { kName, kType, kSize, kRate, kChannels, kLength, kFzName, kColumnCount };

    explicit TFileList(QWidget* parent = nullptr);

    //! Rows as a list widget counts them, top to bottom as shown.
    int count() const { return topLevelItemCount(); }
    QTreeWidgetItem* item(int row) const { return topLevelItem(row); }

    //! The row the commands for one file act on: the current row when it is selected,
    //! else the first selected row as shown; nullptr when none is selected.
    QTreeWidgetItem* CurrentFileRow() const;
    //! The selected rows, top to bottom as shown.
    QList<QTreeWidgetItem*> SelectedRows() const;

    //! Shows the files names of dir, each described from its headers.
    void SetFiles(const TFormatTable& formats, const QString& dir, const QStringList& names);
};

} // namespace morvadel
