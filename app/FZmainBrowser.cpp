// The file browser: the drive box, the directory list and the file list bound to it.

#include "app/FZmain.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace morvadel {

namespace {

constexpr int kPathRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString CleanDir(const QString& dir) { return QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); }

// True when dir is root or lies below it.
bool IsWithin(const QString& dir, const QString& root) {
    if (root == QLatin1String("/") || dir == root) return true;
    return dir.startsWith(root + QLatin1Char('/'));
}

QToolButton* MakeSpeedButton(const QString& name, QStyle::StandardPixmap icon,
                             const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    return button;
}

// Every directory on the path is open for good, so the tree draws no expand arrows.
class DirectoryTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

} // namespace

void TForm1::CreateBrowser() {
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    auto* top = new QHBoxLayout(Panel2);
    top->setContentsMargins(6, 4, 6, 4);
    DriveComboBox1 = new QComboBox(Panel2);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox1->setMinimumContentsLength(12);
    DriveComboBox1->setToolTip(QStringLiteral("Drive"));
    SpeedButton1 = MakeSpeedButton(QStringLiteral("SpeedButton1"),
                                   QStyle::SP_MessageBoxInformation,
                                   QStringLiteral("About Morvadel"), Panel2);
    SpeedButton2 = MakeSpeedButton(QStringLiteral("SpeedButton2"), QStyle::SP_DialogHelpButton,
                                   QStringLiteral("Help"), Panel2);
    top->addWidget(DriveComboBox1, 1);
    top->addWidget(SpeedButton1);
    top->addWidget(SpeedButton2);

    Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    DirectoryListBox1 = new DirectoryTree(Splitter1);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setHeaderHidden(true);
    DirectoryListBox1->setColumnCount(1);
    DirectoryListBox1->setIndentation(12);
    DirectoryListBox1->setRootIsDecorated(false);
    DirectoryListBox1->setItemsExpandable(false);
    DirectoryListBox1->setExpandsOnDoubleClick(false);
    DirectoryListBox1->header()->setStretchLastSection(false);
    DirectoryListBox1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FileListBox1 = new QListWidget(Splitter1);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Splitter1->addWidget(DirectoryListBox1);
    Splitter1->addWidget(FileListBox1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({177, 643 - 193 - 177});

    layout->addWidget(Panel2);
    layout->addWidget(Splitter1, 1);

    FillDriveBox();
}

void TForm1::FillDriveBox() {
    drives_ = deps_.listDrives ? deps_.listDrives() : std::vector<Drive>{};
    DriveComboBox1->clear();
    for (const Drive& drive : drives_)
        DriveComboBox1->addItem(Q(drive.Name), CleanDir(Q(drive.Root.empty() ? "/" : drive.Root)));
}

void TForm1::ShowDirectory(const QString& dir) {
    directory_ = CleanDir(dir);
    RereadDirectories();
    RereadFiles();
}

void TForm1::RereadDirectories() {
    // A directory that vanished meanwhile gives way to its nearest existing parent.
    while (!QFileInfo(directory_).isDir() && directory_ != QLatin1String("/"))
        directory_ = CleanDir(directory_ + QStringLiteral("/.."));

    Drive drive = deps_.driveOf ? deps_.driveOf(directory_.toStdString())
                                : Drive{"/", "/"};
    QString root = CleanDir(Q(drive.Root.empty() ? "/" : drive.Root));
    if (!IsWithin(directory_, root)) root = QStringLiteral("/");

    int driveIndex = DriveComboBox1->findData(root);
    if (driveIndex < 0) {
        DriveComboBox1->addItem(Q(drive.Name.empty() ? root.toStdString() : drive.Name), root);
        driveIndex = DriveComboBox1->count() - 1;
    }
    DriveComboBox1->setCurrentIndex(driveIndex);

    // The tree of one drive: its root, each directory down to the current one, open,
    // then the current directory's subdirectories.
    DirectoryListBox1->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [](QTreeWidgetItem* item, const QString& path, const QIcon& icon) {
        item->setData(0, kPathRole, path);
        item->setIcon(0, icon);
    };
    auto* item = new QTreeWidgetItem(DirectoryListBox1, {root});
    add(item, root, open);
    QString path = root;
    const QString below = directory_.mid(root.size());
    for (const QString& name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = path.endsWith(QLatin1Char('/')) ? path + name : path + QLatin1Char('/') + name;
        item = new QTreeWidgetItem(item, {name});
        add(item, path, open);
    }
    QTreeWidgetItem* current = item;
    const QStringList subdirs = QDir(directory_).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subdirs) {
        add(new QTreeWidgetItem(current, {name}), QDir(directory_).filePath(name), closed);
    }
    DirectoryListBox1->expandAll();
    DirectoryListBox1->setCurrentItem(current);
    DirectoryListBox1->scrollToItem(current);
}

void TForm1::RereadFiles() {
    FileListBox1->clear();
    const QStringList masks = fileMask_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (masks.isEmpty()) return;
    // Without QDir::CaseSensitive the masks match names in any letter case.
    FileListBox1->addItems(
        QDir(directory_).entryList(masks, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void TForm1::SetFileMask(const QString& mask) {
    if (mask == fileMask_) return;
    fileMask_ = mask;
    if (!directory_.isEmpty()) RereadFiles();
}

QString TForm1::FileListSelectedFile() const {
    const auto selected = FileListBox1->selectedItems();
    if (selected.isEmpty()) return {};
    return QDir(directory_).filePath(selected.front()->text());
}

void TForm1::DirectoryListBox1Activate(QTreeWidgetItem* item) {
    if (!item) return;
    ShowDirectory(item->data(0, kPathRole).toString());
}

// Moves to the chosen drive's root unless the shown directory is on that drive already.
void TForm1::DriveComboBox1Change() {
    const QString root = DriveComboBox1->currentData().toString();
    if (root.isEmpty()) return;
    Drive current = deps_.driveOf ? deps_.driveOf(directory_.toStdString()) : Drive{"/", "/"};
    if (CleanDir(Q(current.Root)) != root) ShowDirectory(root);
}

} // namespace morvadel
