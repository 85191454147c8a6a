// The main window's start-up, the tabs' rules and the settings.

#include "app/FZmain.h"

#include "app/QtHost.h"
#include "app/RadioGroup.h"
#include "platform/Help.h"
#include "shell/MyReg.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <dlfcn.h>

namespace morvadel {

namespace {

// The font configuration read on a thread of its own, and whether it is done.
struct FontLoading {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
};

FontLoading& Fonts() {
    static FontLoading fonts;
    return fonts;
}

void WaitForFonts() {
    FontLoading& fonts = Fonts();
    std::unique_lock lock(fonts.mutex);
    fonts.done.wait(lock, [&] { return !fonts.started || fonts.finished; });
}

constexpr const char* kSettingsKey = "Software\\Pellacor\\Morvadel\\1.0";
constexpr RegRoot kSettingsRoot = RegRoot::HKEY_LOCAL_MACHINE;

// Items of the Dump Type groups and of the voice/bank groups.
enum { kFull = 0, kVoice = 1, kBank = 2, kEffect = 3 };
enum { kCurrent = 0, kNumbered = 1 };

constexpr const char* kNoMidiIn =
    "No MIDI input device is available. Connect the FZ's MIDI interface, or start a JACK "
    "server, and press Refresh on the Settings tab.";
constexpr const char* kNoMidiOut =
    "No MIDI output device is available. Connect the FZ's MIDI interface, or start a JACK "
    "server, and press Refresh on the Settings tab.";

std::string ParentKey(const std::string& key) {
    auto slash = key.rfind('\\');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

} // namespace

// Where Qt's font database uses fontconfig (the X11 and offscreen platforms), its first
// font reads fontconfig's configuration and caches: some 8 ms, the largest part of making
// the window. Qt Gui has loaded the library; its FcInit runs here beside the start-up until
// the window's first control needs it. Without fontconfig nothing happens.
void StartLoadingFonts() {
    using Init = int (*)();
    auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
    FontLoading& fonts = Fonts();
    std::lock_guard lock(fonts.mutex);
    if (!init || fonts.started) return;
    fonts.started = true;
    // Detached: a start that hands its request to a running window ends without waiting.
    std::thread([init] {
        init();
        FontLoading& loaded = Fonts();
        std::lock_guard done(loaded.mutex);
        loaded.finished = true;
        loaded.done.notify_all();
    }).detach();
}

TForm1::TForm1(TForm1Deps deps, QWidget* parent)
    : QMainWindow(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("Form1"));
    // Qt would read the font configuration itself once more while the thread still does.
    WaitForFonts();
    // The desktop's font and size; the layouts size every control from them.

    const bool now = !deps_.midiAfterFirstPaint;
    std::unique_ptr<MidiInDriver> in = now && deps_.createMidiIn ? deps_.createMidiIn() : nullptr;
    std::unique_ptr<MidiOutDriver> out = now && deps_.createMidiOut ? deps_.createMidiOut() : nullptr;
    MidiIn = std::make_unique<TMidiInput>(in ? std::move(in) : NoMidiInDriver(),
                                          deps_.loop);
    MidiIn->SysexBufferSize = 4096;
    MidiIn->SysexOnly = true;
    MidiOut = std::make_unique<TMidiOutput>(out ? std::move(out)
                                                : NoMidiOutDriver());
    // Ports that come or go show in the lists without Refresh, where the service says so.
    MidiIn->WatchPorts([this] { MidiPortsChanged(); });
    host_ = std::make_unique<QtHost>(*this);

    CreateTabs();
    CreateBrowser();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(PageControl1);
    layout->addWidget(Panel1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    statusText_ = new QLabel(StatusBar1);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    StatusBar1->addWidget(statusText_, 1);
    setStatusBar(StatusBar1);

    ConnectHandlers();
    CreateTransfer();
    FormCreate();
    CreateForm2();

    FitToScreen();
}

TForm1::~TForm1() {
    FormDestroy();
    // The controls outlive this object's members; none of their signals may reach it.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// The smallest size at which every control shows whole is the window's minimum. It
// opens larger, with room for the browser's columns, within the screen and centred.
void TForm1::FitToScreen() {
    setMinimumSize(minimumSizeHint());
    QSize size = minimumSize().expandedTo(QSize(900, 560));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(room.size() * 9 / 10).expandedTo(minimumSize());
        resize(size);
        move(room.center() - rect().center());
    } else {
        resize(size);
    }
}

void TForm1::ConnectHandlers() {
    connect(TypeGrp, &TRadioGroup::Click, this, &TForm1::TypeGrpClick);
    connect(BVGrp, &TRadioGroup::Click, this, &TForm1::BVGrpClick);
    connect(UpDown1, &QSpinBox::valueChanged, this, &TForm1::Edit1Change);
    connect(UpDown2, &QSpinBox::valueChanged, this, &TForm1::Edit2Change);
    connect(RecButt, &QPushButton::clicked, this, &TForm1::RecButtClick);
    connect(TypeGrps, &TRadioGroup::Click, this, &TForm1::TypeGrpsClick);
    connect(BVGrps, &TRadioGroup::Click, this, &TForm1::BVGrpsClick);
    connect(SendButt, &QPushButton::clicked, this, &TForm1::SendButtClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);
    connect(SaveSettButt, &QPushButton::clicked, this, &TForm1::SaveSettButtClick);
    connect(SaveDirButt, &QPushButton::clicked, this, &TForm1::SaveDirButtClick);
    connect(RegFilesButt, &QPushButton::clicked, this, &TForm1::RegFilesButtClick);
    connect(RemoveButt, &QPushButton::clicked, this, &TForm1::RemoveButtClick);
    connect(MidiRefreshButt, &QPushButton::clicked, this, &TForm1::RefreshMidiDevices);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm1::DriveComboBox1Change);
    connect(DirectoryListBox1, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { DirectoryListBox1Activate(item); });
}

void TForm1::FormCreate() {
    SettingsKey = kSettingsKey;

    // Held back, the lists stay empty until their drivers come.
    if (!deps_.midiAfterFirstPaint) {
        FitListsToNames();
        FillMidiBoxesFromSettings();
    }

    SetStatusText(QStringLiteral("Ready"));
    TypeGrpsClick();
    TypeGrpClick();
    PageControl1->setCurrentWidget(RecTab);
    ChBox->setCurrentIndex(0);

    CreateSound();
    CreateVoiceSettings();

    ChBox->setCurrentIndex(StoredIndex("MIDICH", ChBox->count()));

    QString dir = QString::fromStdString(
        ReadRegString(deps_.registry, kSettingsRoot, SettingsKey, "DEFAULTDIR"));
    // Without a stored folder: the program's folder, unless that is an installed bin/
    // folder; an installed program starts in the user's home folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = InstalledDataDir(deps_.programDir).empty() ? QString::fromStdString(deps_.programDir)
                                                         : QDir::homePath();
    SaveDialogInitialDir = dir;
    if (deps_.filesAfterFirstPaint) {
        // The folders now, so that the panes have their widths from the first paint on.
        directory_ = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
        RereadDirectories();
        filesPending_ = true;
    } else {
        ShowDirectory(dir);
    }

    CommandLinePending = true;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Morvadel"));
    setWindowTitle(QStringLiteral("Morvadel"));
    // The manual is found from the program's folder when Help is pressed.
}

void TForm1::FormDestroy() { DestroySound(); }

void TForm1::FillMidiBoxes(const QString& inName, int inIndex, const QString& outName, int outIndex) {
    // Item i of each list is device number i.
    auto fill = [](QComboBox* box, auto& component, const QString& name, int index) {
        box->clear();
        for (int id = 0; id < component.NumDevs(); ++id) {
            component.SetDeviceID(id);
            box->addItem(QString::fromStdString(component.ProductName()));
        }
        const int named = name.isEmpty() ? -1 : box->findText(name, Qt::MatchExactly);
        box->setCurrentIndex(named >= 0 ? named : index < box->count() ? index : 0);
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 8);
    };
    fill(InBox, *MidiIn, inName, inIndex);
    fill(OutBox, *MidiOut, outName, outIndex);
}

// The stored name wins when that device is listed; else the stored index.
void TForm1::FillMidiBoxesFromSettings() {
    auto stored = [this](const char* value) {
        return QString::fromStdString(ReadRegString(deps_.registry, kSettingsRoot, SettingsKey, value));
    };
    FillMidiBoxes(stored("MIDIINNAME"), StoredIndex("MIDIIN", MidiIn->NumDevs()),
                  stored("MIDIOUTNAME"), StoredIndex("MIDIOUT", MidiOut->NumDevs()));
}

void TForm1::CreateMidiDriversLate() {
    LoadIcons();
    FitListsToNames();
    if (std::exchange(filesPending_, false)) RereadFiles();
    if (std::exchange(deps_.waveOutAfterFirstPaint, false)) FillWaveOutBox();
    if (!deps_.midiAfterFirstPaint) return;
    deps_.midiAfterFirstPaint = false;
    if (deps_.createMidiIn) MidiIn->ReplaceDriver(deps_.createMidiIn());
    if (deps_.createMidiOut) MidiOut->ReplaceDriver(deps_.createMidiOut());
    FillMidiBoxesFromSettings();
}

void TForm1::RefreshMidiDevices() {
    if (MidiIn->IsOpen() || MidiOut->IsOpen()) return;
    const QString in = InBox->currentText(), out = OutBox->currentText();
    MidiIn->RefreshDevices();
    MidiOut->RefreshDevices();
    FillMidiBoxes(in, 0, out, 0);
}

// Not while a transfer has the ports open: its end reads the lists then.
void TForm1::MidiPortsChanged() {
    midiPortsChanged_ = MidiIn->IsOpen() || MidiOut->IsOpen();
    if (!midiPortsChanged_) RefreshMidiDevices();
}

// A stored index selects its item. A missing or empty value, a value that is not a
// decimal number and an index outside the list (a device that has gone, or "-1" saved
// while the list was empty) all select the first item.
int TForm1::StoredIndex(const std::string& valueName, int count) {
    const std::string text = ReadRegString(deps_.registry, kSettingsRoot, SettingsKey, valueName);
    int index = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, index);
    if (text.empty() || error != std::errc() || stop != end || index < 0 || index >= count)
        return 0;
    return index;
}

void TForm1::TypeGrpClick() {
    const int type = TypeGrp->ItemIndex();
    const bool voiceOrBank = type == kVoice || type == kBank;
    BVGrp->setEnabled(voiceOrBank);
    const bool numbers = voiceOrBank && BVGrp->ItemIndex() == kNumbered;
    for (QWidget* control : std::initializer_list<QWidget*>{Edit1, Edit2, UpDown1, UpDown2,
                                                            Label1, Label2})
        control->setEnabled(numbers);
    if (type == kVoice || type == kBank) {
        BVGrp->setTitle(type == kVoice ? QStringLiteral("Voice") : QStringLiteral("Bank"));
        UpDown1->setMaximum(type == kVoice ? 64 : 8);
        UpDown2->setMaximum(type == kVoice ? 64 : 8);
    }
    // From first: To at 1 while From is still higher would pull To up to From.
    UpDown1->setValue(1);
    UpDown2->setValue(1);
    SetFileMask(kFileMask);
}

void TForm1::BVGrpClick() { TypeGrpClick(); }

void TForm1::Edit1Change() {
    if (UpDown1->value() > UpDown2->value()) UpDown1->setValue(UpDown2->value());
}

void TForm1::Edit2Change() {
    if (UpDown2->value() < UpDown1->value()) UpDown2->setValue(UpDown1->value());
}

void TForm1::TypeGrpsClick() {
    const int type = TypeGrps->ItemIndex();
    const bool voiceOrBank = type == kVoice || type == kBank;
    BVGrps->setEnabled(voiceOrBank);
    LMGrp->setEnabled(type == kFull);
    const bool number = voiceOrBank && BVGrps->ItemIndex() == kNumbered;
    for (QWidget* control : std::initializer_list<QWidget*>{Edit3, UpDown3, Label3})
        control->setEnabled(number);
    if (type == kVoice || type == kBank) {
        BVGrps->setTitle(type == kVoice ? QStringLiteral("Voice") : QStringLiteral("Bank"));
        UpDown3->setMaximum(type == kVoice ? 64 : 8);
    }
    UpDown3->setValue(1);
    SetFileMask(kFileMask);
}

void TForm1::BVGrpsClick() { TypeGrpsClick(); }

void TForm1::PageControl1Change() {
    QWidget* page = PageControl1->currentWidget();
    if (page == RecTab) TypeGrpClick();
    else if (page == SendTab) TypeGrpsClick();
    else if (page == SetTab) RefreshMidiDevices();   // devices plugged in meanwhile
}

QString TForm1::MissingMidiDevice() const {
    if (InBox->count() == 0) return QString::fromLatin1(kNoMidiIn);
    if (OutBox->count() == 0) return QString::fromLatin1(kNoMidiOut);
    return {};
}

void TForm1::SaveSettButtClick() {
    auto write = [this](const std::string& key, const std::string& name,
                        const std::string& text) {
        return WriteRegString(deps_.registry, kSettingsRoot, key, name, text);
    };
    // Every write is tried, even after one has failed; one message tells of any failure.
    bool ok = write(SettingsKey, "MIDIIN", std::to_string(InBox->currentIndex()));
    ok = write(SettingsKey, "MIDIOUT", std::to_string(OutBox->currentIndex())) && ok;
    ok = write(SettingsKey, "WAVEOUT", std::to_string(WOutBox->currentIndex())) && ok;
    // Beside each index the device's name, which wins at start when the device is there.
    ok = write(SettingsKey, "MIDIINNAME", InBox->currentText().toStdString()) && ok;
    ok = write(SettingsKey, "MIDIOUTNAME", OutBox->currentText().toStdString()) && ok;
    ok = write(SettingsKey, "WAVEOUTNAME", WOutBox->currentText().toStdString()) && ok;
    ok = write(SettingsKey, "MIDICH", std::to_string(ChBox->currentIndex())) && ok;
    ok = SaveVoiceSettings() && ok;
    ok = write(ParentKey(SettingsKey), "CurrentVersion", "1.0") && ok;
    if (!ok) host().ShowMessage(kRegistryError);
}

void TForm1::SaveDirButtClick() {
    if (!WriteRegString(deps_.registry, kSettingsRoot, SettingsKey, "DEFAULTDIR",
                        Directory().toStdString()))
        host().ShowMessage(kRegistryError);
}

void TForm1::SpeedButton1Click() {
    host().ShowMessage(
        "Morvadel 1.0\n\n"
        "Moves samples between a Casio FZ-1, FZ-10M or FZ-20M sampler and this computer "
        "over MIDI, and converts and plays FZ voice, WAV, AIFF and TX16W files.");
}

void TForm1::SpeedButton2Click() {
    const std::string manual = FindHelp(deps_.programDir);
    const std::string text =
        manual.empty() ? std::string("The manual could not be found. It is the file docs/index.html "
                                     "installed with Morvadel.")
                       : "No web browser could open the manual. Open this file in a browser:\n" + manual;
    // The desktop's opener may fail after it has started (no browser set up): it says so then.
    QPointer<TForm1> self(this);
    auto failed = [self, text] {
        if (self) self->host().ShowMessage(text);
    };
    if (deps_.openHelp && deps_.openHelp(deps_.programDir, failed)) return;
    host().ShowMessage(text);
}

Host& TForm1::host() { return *host_; }

void TForm1::SetStatusText(const QString& text) { statusText_->setText(text); }

QString TForm1::StatusText() const { return statusText_->text(); }

} // namespace morvadel
