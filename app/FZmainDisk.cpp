// FZ disk images in the browser. An image in the file list opens like a folder: its files
// are written out as the dump files they are, in a folder of the private temporary
// folder, and the file list shows those, so that playing, converting and sending take
// them as they take any dump file. A file can be removed from the image, and a dump or
// sound file copied onto one. Going up, to the folder or another one, leaves the image.

#include "app/FZmain.h"

#include "app/DiskBrowser.h"
#include "app/FileInfo.h"
#include "app/FileList.h"
#include "audio/Sound.h"
#include "platform/TempDir.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace morvadel {

namespace {

// Data of the file list's rows and the directory list's node for an open image.
constexpr int kDiskNumberRole = Qt::UserRole + 7;
constexpr int kDiskNodeRole = Qt::UserRole + 8;

QString Q(const std::string& text) { return QString::fromStdString(text); }

bool IsDiskImageName(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("img"), Qt::CaseInsensitive) == 0;
}

// An existing image, or the name of a new one (the question whether to make it follows).
QString ExecuteDiskImageDialog(const QString& dir, QWidget* parent) {
    QFileDialog box(parent, QStringLiteral("Copy to disk image"));
    box.setObjectName(QStringLiteral("DiskImageDialog"));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite);
    box.setDirectory(dir);
    box.setNameFilters({QStringLiteral("FZ disk images (*.img)")});
    box.setDefaultSuffix(QStringLiteral("img"));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
    return box.selectedFiles().front();
}

QString KText(std::size_t bytes) {
    return QStringLiteral("%1KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 2);
}

// The type column's text for a file that no dump carries.
QString TypeText(std::uint8_t type) {
    if (type == fz::kDiskSequence) return QStringLiteral("FZ sequence");
    if (type == fz::kDiskProgram) return QStringLiteral("FZ program");
    return Q("FZ " + fz::DiskTypeName(type));
}

} // namespace

void TForm1::CreateDiskBrowser() {
    CopyToDisk = PopupMenu1->addAction(QStringLiteral("Copy to disk &image..."));
    CopyToDisk->setObjectName(QStringLiteral("CopyToDisk"));
    connect(CopyToDisk, &QAction::triggered, this, &TForm1::CopyToDiskClick);
    DiskImageDialogExecute = [this](const QString& dir) { return ExecuteDiskImageDialog(dir, this); };
}

QString TForm1::DiskImagePath() const { return disk_ ? Q(disk_->ImagePath()) : QString(); }

bool TForm1::OpenDiskImage(const QString& image) {
    const QFileInfo info(image);
    std::unique_ptr<DiskBrowser> disk;
    try {
        disk = std::make_unique<DiskBrowser>(QDir::cleanPath(info.absoluteFilePath()).toStdString(), PrivateTempDir());
    } catch (const fz::DiskError& error) {
        host().ShowMessage(("Could not open the disk image " + info.fileName() + ": ").toStdString() + error.what());
        return false;
    }
    CloseDiskImage();
    disk_ = std::move(disk);
    // The image was the file chosen; its files are chosen with the mouse as any other.
    selectedFile_.clear();
    directory_ = QDir::cleanPath(info.absolutePath());
    RereadDirectories();
    RereadFiles();
    if (!disk_) return false;   // gone again while it was listed
    const fz::DiskImage& opened = disk_->Image();
    SetStatusText(QStringLiteral("Disk %1: %2 files, %3 free")
                      .arg(Q(fz::PrintableName(opened.Name())))
                      .arg(opened.Files().size())
                      .arg(KText(opened.FreeBytes())));
    FileListBox1->setFocus();
    return true;
}

void TForm1::CloseDiskImage() {
    if (!disk_) return;
    // A file of the image chosen for a command goes with the image.
    if (disk_->Holds(selectedFile_)) selectedFile_.clear();
    disk_.reset();
}

bool TForm1::OpenDiskImageClick() {
    if (disk_) return false;
    const QString file = FileListSelectedFile();
    if (file.isEmpty() || !IsDiskImageName(file) || !QFileInfo(file).isFile()) return false;
    OpenDiskImage(file);
    return true;
}

bool TForm1::DiskKeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return OpenDiskImageClick();
    if (key != Qt::Key_Backspace || !disk_) return false;
    // Up: back to the folder, the image chosen in its list.
    const QString image = QFileInfo(DiskImagePath()).fileName();
    CloseDiskImage();
    RereadDirectories();
    RereadFiles();
    for (int row = 0; row < FileListBox1->count(); ++row)
        if (FileListBox1->item(row)->text(TFileList::kName) == image)
            FileListBox1->setCurrentItem(FileListBox1->item(row));
    return true;
}

void TForm1::ShapeDiskMenu() {
    if (disk_) {
        // A file of an image can be played, converted, sent and removed; it keeps its name.
        RenFile->setVisible(false);
        DelFile->setVisible(FileListBox1->CurrentFileRow() != nullptr);
        CopyToDisk->setVisible(false);
        return;
    }
    const TFormatTable& formats = sound_->Formats();
    CopyToDisk->setVisible(!selectedFile_.empty() &&
                           (formats.IsPlayable(selectedFile_) || formats.IsTransferOnly(selectedFile_)));
}

QString TForm1::DiskSelectedFile() const { return DiskFileOfRow(FileListBox1->CurrentFileRow()); }

QString TForm1::DiskFileOfRow(const QTreeWidgetItem* row) const {
    if (!row) return {};
    const DiskBrowser::Entry* entry = disk_->EntryOfFile(row->text(TFileList::kName).toStdString());
    return entry ? Q(disk_->Folder() + entry->fileName) : QString();
}

void TForm1::RereadDiskImage() {
    try {
        disk_->Reread();
    } catch (const fz::DiskError& error) {
        // The image has gone or been spoilt meanwhile: back to its folder.
        const QString image = QFileInfo(DiskImagePath()).fileName();
        CloseDiskImage();
        RereadDirectories();
        RereadFiles();
        host().ShowMessage(("Could not read the disk image " + image + ": ").toStdString() + error.what());
        return;
    }
    QStringList names;
    for (const std::string& name : disk_->FileNames()) names << Q(name);
    FileListBox1->SetFiles(sound_ ? sound_->Formats() : SoundFormats(), Q(disk_->Folder()), names);
    for (int row = 0; row < FileListBox1->count(); ++row) {
        QTreeWidgetItem* item = FileListBox1->item(row);
        if (const DiskBrowser::Entry* entry = disk_->EntryOfFile(item->text(TFileList::kName).toStdString()))
            item->setData(TFileList::kName, kDiskNumberRole, entry->number);
    }
    // Files that no dump carries (sequences, programs, a full dump on two disks) are
    // listed with their type; they can only be removed.
    for (const DiskBrowser::Entry& entry : disk_->Entries()) {
        if (!entry.fileName.empty()) continue;
        const fz::DiskFile* file = disk_->Image().FileNumber(entry.number);
        auto* item = new QTreeWidgetItem;
        item->setText(TFileList::kName, Q(entry.name.empty() ? "File " + std::to_string(entry.number) : entry.name));
        item->setText(TFileList::kType, TypeText(entry.type));
        item->setText(TFileList::kSize, Q(SizeText(file ? file->Size() : 0)));
        item->setTextAlignment(TFileList::kSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(TFileList::kName, Q(entry.reason));
        item->setToolTip(TFileList::kType, Q(entry.reason));
        item->setData(TFileList::kName, kDiskNumberRole, entry.number);
        FileListBox1->addTopLevelItem(item);
    }
}

void TForm1::DiskRemoveClick() {
    const QTreeWidgetItem* row = FileListBox1->CurrentFileRow();
    if (!row) return host().ShowMessage("No file selected");
    if (sound_->Playing()) return;
    const int number = row->data(TFileList::kName, kDiskNumberRole).toInt();
    const fz::DiskFile* file = disk_->Image().FileNumber(number);
    if (file) {
        const std::string name = fz::PrintableName(file->Name());
        const std::string image = QFileInfo(DiskImagePath()).fileName().toStdString();
        if (host().ConfirmYesNo("Do you really want to remove " + name + " from " + image + "?")) {
            try {
                disk_->Remove(number);
            } catch (const fz::DiskError& error) {
                host().ShowMessage("Could not remove " + name + " from " + image + ": " + error.what());
            }
        }
    }
    RereadFiles();
}

QTreeWidgetItem* TForm1::AddDiskImageNode(QTreeWidgetItem* folder) {
    if (!disk_ || !folder) return nullptr;
    auto* node = new QTreeWidgetItem(folder, {QFileInfo(DiskImagePath()).fileName()});
    node->setIcon(0, style()->standardIcon(QStyle::SP_DriveFDIcon));
    node->setData(0, kDiskNodeRole, true);
    node->setToolTip(0, Q("FZ disk " + fz::PrintableName(disk_->Image().Name())));
    return node;
}

bool TForm1::IsDiskImageNode(const QTreeWidgetItem* item) const {
    return item && item->data(0, kDiskNodeRole).toBool();
}

void TForm1::CopyToDiskClick() {
    Guarded([this] {
        if (selectedFile_.empty()) return host().ShowMessage("No file selected");
        // Inside an image its files are on it already.
        if (disk_) return;
        const TFormatTable& formats = sound_->Formats();
        if (!formats.IsPlayable(selectedFile_) && !formats.IsTransferOnly(selectedFile_)) return;
        const QString image = DiskImageDialogExecute ? DiskImageDialogExecute(Directory()) : QString();
        if (image.isEmpty()) return;
        const QFileInfo target(image);
        const std::string imageName = target.fileName().toStdString();
        const bool create = !target.exists();
        if (create && !host().ConfirmYesNo(imageName + " does not exist.\nDo you want to make a new disk image?"))
            return;
        const std::string source = QFileInfo(Q(selectedFile_)).fileName().toStdString();
        try {
            // A sound goes on as Convert makes its voice: resampled when the Settings tab says so.
            const DiskCopy copy = CopyToDiskImage(formats, selectedFile_, image.toStdString(), create, host(),
                                                  PrivateTempDir(), ConvertSettings());
            SetStatusText(Q(source + " is file " + std::to_string(copy.number) + " of " + imageName + ": " +
                            fz::DiskTypeName(copy.type) + " " + copy.name));
        } catch (const fz::DiskError& error) {
            host().ShowMessage("Could not copy " + source + " to " + imageName + ": " + error.what());
        }
        RereadFiles();
    });
}

} // namespace morvadel
