// The window's MIDI lists follow the ports the MIDI service announces: over a real JACK
// server (scripts/test-services), a virtual FZ that starts after the window shows in the
// Settings tab's lists without Refresh, and the devices chosen stay chosen; behind fake
// drivers, a port announced while a transfer has the ports open is listed at its end.

#include "FakeFz.h"
#include "GuiFixture.h"

#include "platform/rtmidi/RtMidiBackend.h"
#include "tests/support/FzSimProcess.h"
#include "tests/support/Skip.h"
#include "tests/support/TempFolder.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <functional>

namespace morvadel::testing {
namespace {

class MidiPortsTest : public GuiTest {
public:
    // Runs the window's events until done() holds; false after the timeout.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QTest::qWait(10);
        }
        return true;
    }
    static bool Lists(QComboBox* box, const std::string& port) {
        return box->findText(QString::fromStdString(port), Qt::MatchExactly) >= 0;
    }

protected:
    std::unique_ptr<MidiInDriver> CreateMidiIn() override {
        return CreateMidiInDriver(RtMidiBackend(), "morvadel-gui-" + std::to_string(::getpid()));
    }
    std::unique_ptr<MidiOutDriver> CreateMidiOut() override {
        return CreateMidiOutDriver(RtMidiBackend(), "morvadel-gui-" + std::to_string(::getpid()));
    }

    TempFolder dir_{"gui-midi"};
};

TEST_F(MidiPortsTest, AVirtualFzStartedLaterShowsWithoutRefreshAndTheChoiceStays) {
    MORVADEL_REQUIRE_JACK();
    const std::string tag = std::to_string(::getpid());
    FzSimProcess first(dir_ / "first", "guifirst" + tag);
    first.Start({});

    midiAfterFirstPaint_ = true;   // as the program starts
    auto form = Open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(WaitFor([&] { return Lists(form->InBox, first.OutPort()) && Lists(form->OutBox, first.InPort()); }));
    form->InBox->setCurrentIndex(form->InBox->findText(QString::fromStdString(first.OutPort())));
    form->OutBox->setCurrentIndex(form->OutBox->findText(QString::fromStdString(first.InPort())));
    form->PageControl1->setCurrentWidget(form->SetTab);   // the tab's own re-read is done now

    FzSimProcess second(dir_ / "second", "guisecond" + tag);
    second.Start({});
    EXPECT_TRUE(WaitFor([&] { return Lists(form->InBox, second.OutPort()) && Lists(form->OutBox, second.InPort()); }))
        << "the second virtual FZ's ports are not in the lists";
    EXPECT_EQ(form->InBox->currentText().toStdString(), first.OutPort());
    EXPECT_EQ(form->OutBox->currentText().toStdString(), first.InPort());

    second.Stop();   // how it ended says nothing here (a busy server can hold its ports up)
    EXPECT_TRUE(WaitFor([&] { return !Lists(form->InBox, second.OutPort()) && !Lists(form->OutBox, second.InPort()); }))
        << "the ports of the virtual FZ that ended are still listed";
    EXPECT_EQ(form->InBox->currentText().toStdString(), first.OutPort());
    EXPECT_EQ(form->OutBox->currentText().toStdString(), first.InPort());
}

// A fake FZ's input port whose list the test changes and announces, as a service would.
class AnnouncingIn : public MidiInDriver {
public:
    AnnouncingIn(std::unique_ptr<MidiInDriver> port, const std::vector<std::string>& names,
                 std::function<void()>& announce)
        : port_(std::move(port)), names_(names), announce_(announce) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int index, Receive receive) override { return port_->Open(index, std::move(receive)); }
    void Close() override { port_->Close(); }
    std::unique_ptr<MidiPortWatch> WatchPorts(std::function<void()> changed) override {
        announce_ = std::move(changed);
        return std::make_unique<MidiPortWatch>();
    }

private:
    std::unique_ptr<MidiInDriver> port_;
    const std::vector<std::string>& names_;
    std::function<void()>& announce_;
};

class AnnouncedPortsTest : public GuiTest {
protected:
    std::unique_ptr<MidiInDriver> CreateMidiIn() override {
        return std::make_unique<AnnouncingIn>(fz_.CreateIn(midiIns_), midiIns_, announce_);
    }
    std::unique_ptr<MidiOutDriver> CreateMidiOut() override { return fz_.CreateOut(midiOuts_); }

    FakeFz fz_;
    std::function<void()> announce_;
};

TEST_F(AnnouncedPortsTest, APortAnnouncedDuringATransferIsListedAtItsEnd) {
    fz_.faults.noAnswer = true;   // the receive waits until cancelled
    auto form = Open();
    ASSERT_TRUE(announce_);
    midiIns_.push_back("Plugged In");
    announce_();
    EXPECT_TRUE(MidiPortsTest::WaitFor([&] { return MidiPortsTest::Lists(form->InBox, "Plugged In"); }));

    bool listedDuring = true;
    dialogs_.Run([&] {
        form->RecButt->click();
        ASSERT_TRUE(form->Transfer().IsBusy());
        midiIns_.push_back("During In");
        announce_();
        QTest::qWait(400);   // well past the settling of the announcement
        listedDuring = MidiPortsTest::Lists(form->InBox, "During In");
        form->CancelButt->click();
    });
    EXPECT_FALSE(form->Transfer().IsBusy());
    EXPECT_FALSE(listedDuring) << "the lists were read while the ports were open";
    EXPECT_TRUE(MidiPortsTest::Lists(form->InBox, "During In"));
    EXPECT_EQ(form->InBox->currentText(), "FZ Interface In");
}

} // namespace
} // namespace morvadel::testing
