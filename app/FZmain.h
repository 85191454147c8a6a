#pragma once
// The main window: three tabs (Receive, Send, Settings) on the left, the file
// browser on the right, the status line below. Controls carry their established
// names as public members and as object names, so handlers and tests find them.

#include "app/DiskBrowser.h"
#include "app/FileList.h"
#include "audio/Resample.h"
#include "audio/Sound.h"
#include "platform/Drives.h"
#include "platform/EventLoop.h"
#include "platform/Host.h"
#include "platform/Midi.h"
#include "platform/Registry.h"
#include "transfer/TransferEngine.h"

#include <QIcon>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvadel {

class QtHost;
class TForm2;
class TRadioGroup;

//! What the main window uses of the system, handed in so tests can replace it.
struct TForm1Deps {
    Registry& registry;
    EventLoop& loop;
    std::function<std::unique_ptr<MidiInDriver>()> createMidiIn;
    std::function<std::unique_ptr<MidiOutDriver>()> createMidiOut;
    //! The folder of the running program: the fallback directory and the manual's place.
    std::string programDir;
    //! The drive box's items; when unset the box holds the shown directory's drive only.
    std::function<std::vector<Drive>()> listDrives;
    std::function<Drive(const std::string&)> driveOf;
    //! Opens the manual found from the program's folder; false when it cannot. When the
    //! opener fails later (no browser), it calls failed.
    std::function<bool(const std::string&, std::function<void()> failed)> openHelp;

    // ---- File browser commands, sound component, command-line actions ----
    //! The wave output devices; when unset there are none.
    std::function<std::unique_ptr<WaveOutSystem>(EventLoop&)> createWaveOut = {};
    //! True when the drive answers; when unset every drive does.
    std::function<bool(const Drive&)> driveAccessible = {};
    //! The fallback drive, the volume of the system root; "/" when unset.
    std::function<Drive()> systemDrive = {};
    //! The program's parameters after its name, Qt's own options removed.
    std::vector<std::string> arguments = {};
    //! Creates the MIDI drivers (MIDI clients) only after the window's first paint, so
    //! that start-up waits for no MIDI system; the lists fill then.
    bool midiAfterFirstPaint = false;
    //! Lists the start folder's files (each one's header is read) only after the first
    //! paint, so that a folder of many files does not hold the window up; its folders are
    //! there at once.
    bool filesAfterFirstPaint = false;
    //! Lists the wave output devices only after the first paint (asking the sound server
    //! for them takes milliseconds); the stored device is chosen then.
    bool waveOutAfterFirstPaint = false;
};

//! Reads the desktop's font configuration on a thread of its own; called first thing at
//! start-up, before the QApplication, so that the window's first control finds it read.
void StartLoadingFonts();

//! The save dialog's settings and the user's choice. The filter index is 1-based and
//! the last one chosen stays chosen for the next use.
struct TSaveDialog {
    QStringList Filters;   // Qt name filters, "Description (*.EXT)"
    QString InitialDir;
    QString FileName;      // the chosen file's full path after Execute
    int FilterIndex = 1;
};

//! Convert's dialog for several files: the folder they go to and their format, one of
//! Formats (1-based; the last one chosen stays chosen).
struct TConvertFilesDialog {
    QStringList Formats;   // "Description (*.EXT)", as the save dialog names them
    QString Folder;        // where the dialog starts; the chosen folder after Execute
    int FormatIndex = 1;
    int FileCount = 0;     // how many files are to be converted
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    //! The file list's mask, from the format table: every dump file and the sounds it plays,
    //! and the FZ disk images, which open like folders.
    static inline const QString kFileMask = QString::fromStdString(SoundFormats().FileMask()) + QStringLiteral(";*.IMG");
    static constexpr const char* kRegistryError = "Error during registry editing";

    explicit TForm1(TForm1Deps deps, QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers, each also callable as its control's event would call it.
    void TypeGrpClick();
    void BVGrpClick();
    void Edit1Change();
    void Edit2Change();
    void TypeGrpsClick();
    void BVGrpsClick();
    void PageControl1Change();
    void RecButtClick();
    void SendButtClick();
    void SaveSettButtClick();
    void SaveDirButtClick();
    void RegFilesButtClick();
    void RemoveButtClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void DriveComboBox1Change();
    void DirectoryListBox1Activate(QTreeWidgetItem* item);

    //! The dialogs, the status line and the browser as the libraries reach them.
    Host& host();
    Registry& registry() { return deps_.registry; }
    EventLoop& loop() { return deps_.loop; }
    const std::string& ProgramDir() const { return deps_.programDir; }

    void SetStatusText(const QString& text);
    QString StatusText() const;

    // The file browser (FZmainBrowser.cpp).
    //! Shows dir in the drive box, the directory list and the file list.
    void ShowDirectory(const QString& dir);
    //! The directory list's current directory.
    QString Directory() const { return directory_; }
    //! The current directory, a separator and the file list's selected item; "" when none.
    QString FileListSelectedFile() const;
    //! The files of every selected item of the file list, top to bottom.
    QStringList FileListSelectedFiles() const;
    //! Sets the file list's mask; an unchanged mask does not re-read the list.
    void SetFileMask(const QString& mask);
    QString FileMask() const { return fileMask_; }
    void RereadDirectories();
    void RereadFiles();
    //! Widens the directory pane to its folder names (until the user moved the splitter).
    void FitDirectoryPane();
    //! Makes the MIDI drivers and fills the device lists when midiAfterFirstPaint held
    //! them back, lists the start folder's files when filesAfterFirstPaint did and the
    //! wave output devices when waveOutAfterFirstPaint did, and loads the icons; the first
    //! paint runs it, and nothing happens a second time.
    void CreateMidiDriversLate();
    //! Sizes the device lists for long names; before their first filling, once.
    void FitListsToNames();

    std::string SettingsKey;
    bool CommandLinePending = false;
    //! Where the save dialog opens first: the directory shown at start-up.
    QString SaveDialogInitialDir;

    std::unique_ptr<TMidiInput> MidiIn;
    std::unique_ptr<TMidiOutput> MidiOut;

    QTabWidget* PageControl1 = nullptr;
    QWidget* RecTab = nullptr;
    QWidget* SendTab = nullptr;
    QWidget* SetTab = nullptr;

    TRadioGroup* TypeGrp = nullptr;
    TRadioGroup* BVGrp = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QSpinBox* UpDown2 = nullptr;
    QPushButton* RecButt = nullptr;

    TRadioGroup* TypeGrps = nullptr;
    TRadioGroup* BVGrps = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QSpinBox* UpDown3 = nullptr;
    TRadioGroup* LMGrp = nullptr;
    QPushButton* SendButt = nullptr;

    QComboBox* InBox = nullptr;
    QComboBox* OutBox = nullptr;
    QComboBox* ChBox = nullptr;
    QComboBox* WOutBox = nullptr;
    QPushButton* MidiRefreshButt = nullptr;
    QPushButton* SaveSettButt = nullptr;
    QPushButton* SaveDirButt = nullptr;
    QPushButton* RegFilesButt = nullptr;
    QPushButton* RemoveButt = nullptr;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QTreeWidget* DirectoryListBox1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    TFileList* FileListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

private:
    void CreateTabs();
    void CreateBrowser();
    void FitToScreen();
    void ConnectHandlers();
    void FormCreate();
    void FormDestroy();
    //! Reads a stored item index for a list of count items (see FZmain.cpp).
    int StoredIndex(const std::string& valueName, int count);
    void FillDriveBox();
    //! Reads the MIDI device lists again (not while a transfer holds the ports); the
    //! chosen devices stay chosen while they are there. The Settings tab and Refresh run it.
    void RefreshMidiDevices();
    //! MIDI ports came or went: RefreshMidiDevices now, or at the end of the running transfer.
    void MidiPortsChanged();
    //! Fills InBox and OutBox from MidiIn and MidiOut, choosing the named devices when
    //! listed, else the given items.
    void FillMidiBoxes(const QString& inName, int inIndex, const QString& outName, int outIndex);
    //! Fills InBox and OutBox with the stored devices chosen (name first, else index).
    void FillMidiBoxesFromSettings();
    //! A message when the port a transfer needs is missing; "" when both are there.
    QString MissingMidiDevice() const;

    TForm1Deps deps_;
    std::unique_ptr<QtHost> host_;
    QLabel* statusText_ = nullptr;
    QString directory_;
    QString fileMask_;
    std::vector<Drive> drives_;
    bool directoryPaneMoved_ = false;
    bool midiPortsChanged_ = false;   // while a transfer had the ports open
    bool filesPending_ = false;       // the start folder's files, after the first paint
    bool listsFitted_ = false;        // the device lists sized for long names
    // The icon theme is read after the first paint (some 10 ms on a desktop); until then
    // the folder tree shows a blank icon of the same size and the tool buttons none.
    QIcon blankIcon_, dirOpenIcon_, dirClosedIcon_;
    void LoadIcons();

    // ---- Transfers and the associate-files dialog (FZmainTransfer.cpp, FZmainAssoc.cpp) ----
public:
    //! The transfer engine over MidiIn and MidiOut, for the whole run.
    TransferEngine& Transfer() { return *transfer_; }
    //! The associate-files dialog, created right after the window and owned by it.
    TForm2* Form2 = nullptr;

    // The transfer's progress in the status line, and the one control live during it.
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelButt = nullptr;
    //! While a transfer runs: everything but the status line (with Cancel) is disabled.
    void SetLocked(bool locked);
    bool Locked() const;
    //! Shows a running transfer's numbers in the progress bar.
    void ShowProgress(const TransferProgress& progress);
    //! "Cancel" and Esc: ends the running transfer as a failure.
    void CancelButtClick();

private:
    void CreateTransfer();
    void CreateForm2();
    //! The end of a send decides SelectedFile when it named the temporary voice.
    void TakeSelectedFileFromSend(const TransferResult& result);

    // Declared after host_ and the MIDI ports: the engine is destroyed before them.
    std::unique_ptr<TransferEngine> transfer_;
    std::string selectionAtSend_;   // the browser's selection when Send was pressed
    QObject* cancelKey_ = nullptr;   // Esc while a transfer runs

    // ---- File browser commands, sound component, command-line actions ----
public:
    static constexpr const char* kPlayingNotice = "Playing...   Press ESC to stop";

    //! The file the commands and the transfers act on (full path), or "".
    const std::string& SelectedFile() const { return selectedFile_; }
    void SetSelectedFile(const std::string& file) { selectedFile_ = file; }

    void FileListBox1MouseUp(Qt::MouseButton button);
    void FileListBox1Click();
    void FileListBox1KeyUp(int key);
    void DirectoryListBox1MouseUp(Qt::MouseButton button);
    void DirectoryListBox1KeyUp(int key);
    void PlayFileClick();
    void ConvertFileClick();
    void NewDirClick();
    void RenFileClick();
    void DelFileClick();
    void WaveOutDone();
    void WOutBoxChange();
    //! Carries out the command-line request once; the first paint calls it.
    void FormPaint();
    //! Carries out a request ("/S", "/P" or "/C" and a file) as the command line would:
    //! the program's own at the first paint, and those handed over by later starts.
    void RunRequest(const std::vector<std::string>& parameters);
    bool DriveAccessible(const Drive& drive) const;

    //! The one sound component, from start-up to FormDestroy.
    TSound& Sound() { return *sound_; }
    //! Shows the save dialog; false when cancelled. Tests replace it.
    std::function<bool(TSaveDialog&)> SaveDialogExecute;
    TSaveDialog SaveDialog1;
    //! Asks where several files go and in which format; false when cancelled. Tests replace it.
    std::function<bool(TConvertFilesDialog&)> ConvertFilesDialogExecute;
    TConvertFilesDialog ConvertFilesDialog1;

    QMenu* PopupMenu1 = nullptr;
    QAction* PlayFile = nullptr;
    QAction* ConvertFile = nullptr;
    QAction* NewDir = nullptr;
    QAction* RenFile = nullptr;
    QAction* DelFile = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreatePopupMenu();
    void CreateSound();
    //! Lists the wave output devices with the stored one chosen.
    void FillWaveOutBox();
    void DestroySound();
    //! Convert with several files selected: one folder and format for all of them.
    void ConvertFiles(const QStringList& files);
    bool convertingFiles_ = false;   // while ConvertFiles waits for its files
    //! Opens the menu at globalPos when it has a visible item.
    void PopupAt(const QPoint& globalPos);
    //! Runs a handler, showing the text of an error it raises as the toolkit would.
    void Guarded(const std::function<void()>& handler);
    Drive SystemDriveOrRoot() const;

    std::string selectedFile_;
    std::unique_ptr<WaveOutSystem> waveOutSystem_;   // outlives sound_
    std::unique_ptr<TSound> sound_;
    bool paintSeen_ = false;

    // ---- FZ disk images, opened like folders (FZmainDisk.cpp) ----
public:
    //! Shows the image's files in the file list in place of the folder's; false after a
    //! message when it cannot be read.
    bool OpenDiskImage(const QString& image);
    //! Back to the image's folder; nothing when no image is open.
    void CloseDiskImage();
    //! The open image's full path; "" when the file list shows a folder.
    QString DiskImagePath() const;
    //! "Copy to disk image...": puts the selected dump or sound file onto an image.
    void CopyToDiskClick();
    //! Asks for the image to copy to, starting in dir; "" when cancelled. Tests replace it.
    std::function<QString(const QString& dir)> DiskImageDialogExecute;
    QAction* CopyToDisk = nullptr;

private:
    void CreateDiskBrowser();
    //! Double-click or Enter on an image in the file list opens it; false for any other file.
    bool OpenDiskImageClick();
    //! Keys of the file list for images (Enter opens one, Backspace leaves it); true when taken.
    bool DiskKeyUp(int key);
    //! The menu's items for images, after FileListBox1MouseUp has shaped the others.
    void ShapeDiskMenu();
    //! Removes the selected file from the open image, after a Yes/No question.
    void DiskRemoveClick();
    //! Re-reads the open image into the file list.
    void RereadDiskImage();
    //! The written dump file of the selected row of the open image; "" when none.
    QString DiskSelectedFile() const;
    QString DiskFileOfRow(const QTreeWidgetItem* row) const;
    //! The open image as a node below its folder in the directory list; nullptr when none.
    QTreeWidgetItem* AddDiskImageNode(QTreeWidgetItem* folder);
    bool IsDiskImageNode(const QTreeWidgetItem* item) const;

    std::unique_ptr<DiskBrowser> disk_;

    // ---- Voices as the FZ hears them; the voices inside dumps (FZmainVoices.cpp) ----
public:
    //! "Resample to the FZ's rate" (RESAMPLE) and the FZ's memory (FZMEMORY) on the Settings tab.
    QCheckBox* ResampleBox = nullptr;
    QComboBox* MemBox = nullptr;
    //! The file menu's "Voices" submenu of a full or bank dump: each voice played or converted.
    QMenu* VoicesMenu = nullptr;
    //! What Convert and a send of a sound file do with its rate, and the memory a voice must fit.
    VoiceOptions VoiceSettings() const;
    //! The same for a conversion to a file, which no memory limits.
    VoiceOptions ConvertSettings() const;
    //! ",  44100 Hz: plays 3.5 semitones lower on the FZ" for a sound, ",  3 voices" for a
    //! full or bank dump, "" otherwise: the information line's end.
    QString VoiceStatusText(const QString& file);
    void PlayDumpVoice(const std::string& dumpFile, int voice);
    void ConvertDumpVoice(const std::string& dumpFile, int voice);

private:
    //! The Settings tab's controls, the stored values, the send's converter, the submenu.
    void CreateVoiceSettings();
    //! Writes RESAMPLE and FZMEMORY; false when either failed.
    bool SaveVoiceSettings();
    //! Fills the submenu for the selected file and shows it for a full or bank dump only.
    void ShapeVoicesMenu();
};

} // namespace morvadel
