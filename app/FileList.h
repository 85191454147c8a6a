#pragma once
// The browser's file list: one row per file, its name first, then what the file's
// headers say of it. Single selection; sorted by name unless the user sorts by
// another column.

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

    //! Shows the files names of dir, each described from its headers.
    void SetFiles(const TFormatTable& formats, const QString& dir, const QStringList& names);
};

} // namespace morvadel
