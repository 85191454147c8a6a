// The file browser: the drive box, the directory list and the file list bound to it,
// the context menu and the file commands that need no sound.

#include "app/FZmain.h"

#include "audio/Sound.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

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

// Its icon comes with LoadIcons; the button's size does not depend on it.
QToolButton* MakeSpeedButton(const QString& name, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

// What a browser list reports to the window: a mouse button released over it and a
// key released while it has the focus. A right-click leaves the selection where it
// was (the menu's commands concern the item selected before) and opens the window's
// menu on release; the list has no menu of its own.
template <class Base>
class BrowserList : public Base {
public:
    using Base::Base;
    std::function<void(Qt::MouseButton, const QPoint& globalPos)> OnMouseUp;
    std::function<void(int key)> OnKeyUp;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) return event->accept();
        Base::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::RightButton) Base::mouseReleaseEvent(event);
        if (OnMouseUp && this->viewport()->rect().contains(event->position().toPoint()))
            OnMouseUp(event->button(), event->globalPosition().toPoint());
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        Base::keyReleaseEvent(event);
        if (OnKeyUp && !event->isAutoRepeat()) OnKeyUp(event->key());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The mouse opens the menu on release; the keyboard's menu key goes to the window.
        if (event->reason() == QContextMenuEvent::Mouse) event->accept();
        else event->ignore();
    }
};

using FileList = BrowserList<TFileList>;

// Every directory on the path is open for good, so the tree draws no expand arrows.
class DirectoryTree : public BrowserList<QTreeWidget> {
public:
    using BrowserList<QTreeWidget>::BrowserList;

    //! Wide enough for the widest folder name, from the classic 177 pixels up to 300.
    QSize sizeHint() const override {
        QSize hint = BrowserList<QTreeWidget>::sizeHint();
        // The column's width holds the indentation of the deepest name as well.
        const int names = std::max(sizeHintForColumn(0), header()->sectionSize(0));
        const int contents = names + 2 * frameWidth() +
                             verticalScrollBar()->sizeHint().width() + 4;
        hint.setWidth(std::clamp(contents, 177, 300));
        return hint;
    }

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

// A name in single quotes, a quote inside it doubled.
QString Quoted(const QString& name) {
    QString text = name;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The extension with its dot: from the last "." after the last separator; "" without one.
qsizetype ExtensionStart(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > name.lastIndexOf(QLatin1Char('/')) ? dot : -1;
}

} // namespace

void TForm1::CreateBrowser() {
    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* top = new QHBoxLayout(Panel2);
    top->setContentsMargins(6, 4, 6, 4);
    DriveComboBox1 = new QComboBox(Panel2);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox1->setMinimumContentsLength(12);
    DriveComboBox1->setToolTip(QStringLiteral("Drive"));
    SpeedButton1 = MakeSpeedButton(QStringLiteral("SpeedButton1"), QStringLiteral("About Morvadel"), Panel2);
    SpeedButton2 = MakeSpeedButton(QStringLiteral("SpeedButton2"), QStringLiteral("Help"), Panel2);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QPixmap blank(iconSize, iconSize);
    blank.fill(Qt::transparent);
    blankIcon_ = dirOpenIcon_ = dirClosedIcon_ = QIcon(blank);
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
    auto* fileList = new FileList(Splitter1);
    FileListBox1 = fileList;
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    // Room for a name and its type at the window's smallest.
    FileListBox1->setMinimumWidth(FileListBox1->fontMetrics().averageCharWidth() * 30);
    fileList->OnMouseUp = [this](Qt::MouseButton button, const QPoint& at) {
        FileListBox1MouseUp(button);
        if (button == Qt::RightButton) PopupAt(at);
    };
    fileList->OnKeyUp = [this](int key) { FileListBox1KeyUp(key); };
    connect(FileListBox1, &QTreeWidget::itemSelectionChanged, this, &TForm1::FileListBox1Click);
    connect(FileListBox1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!OpenDiskImageClick()) PlayFileClick();
    });
    auto* tree = static_cast<DirectoryTree*>(DirectoryListBox1);
    tree->OnMouseUp = [this](Qt::MouseButton button, const QPoint& at) {
        DirectoryListBox1MouseUp(button);
        if (button == Qt::RightButton) PopupAt(at);
    };
    tree->OnKeyUp = [this](int key) { DirectoryListBox1KeyUp(key); };
    Splitter1->addWidget(DirectoryListBox1);
    Splitter1->addWidget(FileListBox1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The directory pane fits its folder names until the user moves the splitter.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { directoryPaneMoved_ = true; });

    layout->addWidget(Panel2);
    layout->addWidget(Splitter1, 1);

    FillDriveBox();
    CreatePopupMenu();
    CreateDiskBrowser();
}

void TForm1::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    struct Item {
        QAction*& action;
        const char* name;
        const char* caption;
        Qt::Key key;
        void (TForm1::*handler)();
    };
    const Item items[] = {
        {PlayFile, "PlayFile", "&Play file", Qt::Key_P, &TForm1::PlayFileClick},
        {ConvertFile, "ConvertFile", "&Convert file", Qt::Key_C, &TForm1::ConvertFileClick},
        {NewDir, "NewDir", "&New directory", Qt::Key_N, &TForm1::NewDirClick},
        {RenFile, "RenFile", "&Rename file", Qt::Key_R, &TForm1::RenFileClick},
        {DelFile, "DelFile", "&Delete file", Qt::Key_D, &TForm1::DelFileClick},
    };
    for (const Item& item : items) {
        const QKeySequence keys(Qt::CTRL | item.key);
        item.action = PopupMenu1->addAction(QString::fromLatin1(item.caption));
        item.action->setObjectName(QString::fromLatin1(item.name));
        // The menu shows the shortcut and takes it while open; the window's own
        // shortcut below acts everywhere else, also while the item is hidden.
        item.action->setShortcut(keys);
        item.action->setShortcutContext(Qt::WidgetShortcut);
        connect(item.action, &QAction::triggered, this, item.handler);
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QString::fromLatin1(item.name) + QStringLiteral("Shortcut"));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, item.handler);
    }
}

void TForm1::PopupAt(const QPoint& globalPos) {
    for (QAction* action : PopupMenu1->actions())
        if (action->isVisible()) return PopupMenu1->popup(globalPos);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    PopupAt(event->globalPos());
    event->accept();
}

void TForm1::FileListBox1MouseUp(Qt::MouseButton button) {
    selectedFile_ = FileListSelectedFile().toStdString();
    if (button != Qt::RightButton) return;
    if (sound_->Playing()) return;
    const bool selected = !selectedFile_.empty();
    // The types the menu offers to play and convert come from the format table.
    const bool playable = selected && sound_->Formats().IsPlayable(selectedFile_);
    PlayFile->setVisible(playable);
    ConvertFile->setVisible(playable);
    NewDir->setVisible(false);
    RenFile->setVisible(selected);
    DelFile->setVisible(selected);
    ShapeDiskMenu();
    ShapeVoicesMenu();
}

void TForm1::DirectoryListBox1MouseUp(Qt::MouseButton button) {
    if (button != Qt::RightButton) return;
    for (QAction* action : {PlayFile, ConvertFile, RenFile, DelFile, CopyToDisk}) action->setVisible(false);
    VoicesMenu->menuAction()->setVisible(false);
    NewDir->setVisible(true);
}

void TForm1::FileListBox1Click() {
    const QString file = FileListSelectedFile();
    if (file.isEmpty()) return;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        host().ShowMessage(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(file, input.errorString())
                               .toStdString());
        return;
    }
    const qint64 size = input.size();
    SetStatusText(QStringLiteral("%1,  %2KB ")
                      .arg(QFileInfo(file).fileName())
                      .arg(static_cast<double>(size) / 1024.0, 0, 'f', 2) +
                  VoiceStatusText(file));
}

void TForm1::FileListBox1KeyUp(int key) {
    if (DiskKeyUp(key)) return;
    if (key == Qt::Key_F5) {
        RereadDirectories();
        RereadFiles();
    } else if (key == Qt::Key_Escape) {
        sound_->Stop();   // the done notification finishes the job (WaveOutDone)
    }
}

void TForm1::DirectoryListBox1KeyUp(int key) {
    if (key != Qt::Key_F5) return;
    RereadDirectories();
    RereadFiles();
}

void TForm1::NewDirClick() {
    const QString answer = QString::fromStdString(
        host().InputBox("Create new directory", "Name of new directory", "New"));
    if (answer == QLatin1String("New")) return;
    const QString dir = Directory();
    const QString path = dir.endsWith(QLatin1Char('/')) ? dir + answer
                                                        : dir + QLatin1Char('/') + answer;
    if (QFileInfo(path).isDir()) return;
    if (QDir().mkdir(path)) RereadDirectories();
    else host().ShowMessage(("Could not create the directory " + Quoted(path)).toStdString());
}

void TForm1::RenFileClick() {
    if (!DiskImagePath().isEmpty()) return;   // a file of an image keeps its name
    if (sound_->Playing()) return;
    const QString selected = FileListSelectedFile();
    if (selectedFile_.empty() || selected.isEmpty())
        return host().ShowMessage("No file selected");

    const qsizetype slash = selected.lastIndexOf(QLatin1Char('/'));
    const QString dir = selected.left(slash + 1);
    const QString name = selected.mid(slash + 1);
    const qsizetype dot = ExtensionStart(name);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString base = dot < 0 ? name : name.left(dot);

    const QString answer = QString::fromStdString(host().InputBox(
        "Rename file", "New name of the file", (base + extension).toStdString()));
    if (answer.toUpper() == (base + extension).toUpper()) return;

    // The extension stays: a different or missing one gives way to the old one, the
    // same one in other letter case stays as typed.
    const qsizetype newDot = ExtensionStart(answer);
    QString newExtension = newDot < 0 ? QString() : answer.mid(newDot);
    const QString newBase = newDot < 0 ? answer : answer.left(newDot);
    if (newExtension.toUpper() != extension.toUpper()) newExtension = extension;

    const QString failed = "Could not rename the file " + Quoted(base);
    // A rename stays in its directory and never hides the file from the list.
    if (newBase.isEmpty() || newBase.startsWith(QLatin1Char('.')) ||
        newBase.contains(QLatin1Char('/')))
        return host().ShowMessage(failed.toStdString());
    const QString target = dir + newBase + newExtension;
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink())
        return host().ShowMessage("The file does already exist");
    if (!QFile::rename(selected, target)) host().ShowMessage(failed.toStdString());
    RereadFiles();
}

void TForm1::DelFileClick() {
    if (!DiskImagePath().isEmpty()) return DiskRemoveClick();
    if (selectedFile_.empty()) return host().ShowMessage("No file selected");
    if (sound_->Playing()) return;
    const QString selected = FileListSelectedFile();
    const QFileInfo info(selected);
    if (!selected.isEmpty() && info.exists()) {
        const QString name = info.fileName();
        if (host().ConfirmYesNo(("Do you really want to delete " + name + "?").toStdString()) &&
            !QFile::remove(selected))
            host().ShowMessage(("Could not delete the file " + Quoted(name)).toStdString());
    }
    RereadFiles();
}

void TForm1::LoadIcons() {
    if (dirOpenIcon_.cacheKey() != blankIcon_.cacheKey()) return;   // loaded already
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    dirOpenIcon_ = style()->standardIcon(QStyle::SP_DirOpenIcon);
    dirClosedIcon_ = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The folders shown meanwhile: the shown one and those above it open, the rest closed.
    for (QTreeWidgetItemIterator it(DirectoryListBox1); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if (item->icon(0).cacheKey() != blankIcon_.cacheKey()) continue;   // a disk image
        const QString path = item->data(0, kPathRole).toString();
        item->setIcon(0, IsWithin(directory_, path) ? dirOpenIcon_ : dirClosedIcon_);
    }
}

void TForm1::FillDriveBox() {
    drives_ = deps_.listDrives ? deps_.listDrives() : std::vector<Drive>{};
    DriveComboBox1->clear();
    for (const Drive& drive : drives_)
        DriveComboBox1->addItem(Q(drive.Name), CleanDir(Q(drive.Root.empty() ? "/" : drive.Root)));
}

void TForm1::ShowDirectory(const QString& dir) {
    CloseDiskImage();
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
    const QIcon open = dirOpenIcon_;
    const QIcon closed = dirClosedIcon_;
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
    if (QTreeWidgetItem* image = AddDiskImageNode(current)) current = image;
    DirectoryListBox1->expandAll();
    DirectoryListBox1->setCurrentItem(current);
    DirectoryListBox1->scrollToItem(current);
    FitDirectoryPane();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The panes have their sizes once the window is laid out.
    if (!event->spontaneous()) QTimer::singleShot(0, this, &TForm1::FitDirectoryPane);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) QTimer::singleShot(0, this, &TForm1::FitDirectoryPane);
}

// Whole folder names: the directory pane is as wide as its widest name, up to 45 % of
// the browser; beyond that it scrolls sideways.
void TForm1::FitDirectoryPane() {
    DirectoryListBox1->doItemsLayout();
    DirectoryListBox1->updateGeometry();
    if (directoryPaneMoved_) return;
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0) return;   // not laid out yet: the panes start at their size hints
    const int wanted = DirectoryListBox1->sizeHint().width();
    const int tree = std::clamp(wanted, std::min(DirectoryListBox1->minimumSizeHint().width(), total / 2),
                                std::max(total * 45 / 100, 1));
    Splitter1->setSizes({tree, total - tree});
}

void TForm1::RereadFiles() {
    if (!DiskImagePath().isEmpty()) return RereadDiskImage();
    const QStringList masks = fileMask_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Without QDir::CaseSensitive the masks match names in any letter case.
    const QStringList names = masks.isEmpty() ? QStringList()
        : QDir(directory_).entryList(masks, QDir::Files, QDir::Name | QDir::IgnoreCase);
    FileListBox1->SetFiles(sound_ ? sound_->Formats() : SoundFormats(), directory_, names);
}

void TForm1::SetFileMask(const QString& mask) {
    if (mask == fileMask_) return;
    fileMask_ = mask;
    if (!directory_.isEmpty()) RereadFiles();
}

QString TForm1::FileListSelectedFile() const {
    if (!DiskImagePath().isEmpty()) return DiskSelectedFile();
    const QTreeWidgetItem* row = FileListBox1->CurrentFileRow();
    return row ? QDir(directory_).filePath(row->text(TFileList::kName)) : QString();
}

QStringList TForm1::FileListSelectedFiles() const {
    QStringList files;
    for (const QTreeWidgetItem* row : FileListBox1->SelectedRows()) {
        const QString file = DiskImagePath().isEmpty() ? QDir(directory_).filePath(row->text(TFileList::kName))
                                                       : DiskFileOfRow(row);
        if (!file.isEmpty()) files << file;
    }
    return files;
}

void TForm1::DirectoryListBox1Activate(QTreeWidgetItem* item) {
    if (!item || IsDiskImageNode(item)) return;
    ShowDirectory(item->data(0, kPathRole).toString());
}

bool TForm1::DriveAccessible(const Drive& drive) const {
    return !deps_.driveAccessible || deps_.driveAccessible(drive);
}

Drive TForm1::SystemDriveOrRoot() const {
    Drive drive = deps_.systemDrive ? deps_.systemDrive() : Drive{"/", "/"};
    if (drive.Root.empty()) drive.Root = "/";
    return drive;
}

// A drive that does not answer gives way to the system drive. The browser moves to the
// chosen drive's root unless the shown directory is on that drive already.
void TForm1::DriveComboBox1Change() {
    const QString root = DriveComboBox1->currentData().toString();
    if (root.isEmpty()) return;
    if (!DriveAccessible({DriveComboBox1->currentText().toStdString(), root.toStdString()})) {
        host().ShowMessage("Could not access drive " + root.toStdString());
        const Drive system = SystemDriveOrRoot();
        const QString systemRoot = CleanDir(Q(system.Root));
        int index = DriveComboBox1->findData(systemRoot);
        if (index < 0) {
            DriveComboBox1->addItem(Q(system.Name.empty() ? system.Root : system.Name), systemRoot);
            index = DriveComboBox1->count() - 1;
        }
        if (index != DriveComboBox1->currentIndex()) {
            DriveComboBox1->setCurrentIndex(index);
            DriveComboBox1Change();
        }
    }
    const QString chosen = DriveComboBox1->currentData().toString();
    Drive current = deps_.driveOf ? deps_.driveOf(directory_.toStdString()) : Drive{"/", "/"};
    if (CleanDir(Q(current.Root)) != chosen) ShowDirectory(chosen);
}

} // namespace morvadel
