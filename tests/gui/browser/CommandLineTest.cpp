// The command-line request carried out at the first paint: "/S", "/P" or "/C" and an
// existing file, in any letter case; anything else leaves a normal start.

#include "BrowserHelpers.h"

#include "app/RadioGroup.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTest>

namespace morvadel::testing {
namespace {

// Every outcome but kNothing also moves the browser to the file's folder; kMoved is that move with
// no playing or converting.
enum class Outcome { kNothing, kMoved, kPlaying, kConverted };

struct CommandLineCase {
    std::vector<const char*> arguments;   // "@" stands for the sample file's path
    Outcome outcome;
    std::vector<QString> messages;
    const char* label;
    friend void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.label; }
};

class CommandLineTest : public BrowserWindowTest,
                        public ::testing::WithParamInterface<CommandLineCase> {};

// Fills arguments_ before Open and then calls FormPaint directly, so the test itself never shows
// the window. The expected values below are derived from the case's outcome.
TEST_P(CommandLineTest, ActsOnceOnTwoParameters) {
    MakeTree(programDir_.path(), {"Sub/"});
    WriteWav(Path("Sub/kick.wav"), 1000);
    for (const char* argument : GetParam().arguments) {
        // Placeholders stand in because the program folder's path is known only at run time: @dir
        // is an existing folder, @none a file that is never written.
        const QString text = QString::fromLatin1(argument);
        arguments_.push_back(text == "@"       ? Path("Sub/kick.wav").toStdString()
                             : text == "@dir"  ? Path("Sub").toStdString()
                             : text == "@none" ? Path("Sub/none.wav").toStdString()
                                               : argument);
    }
    auto form = Open();
    // Set in every case, though only the convert case is to write a file. The name has no
    // extension, yet copy.wav is expected below.
    form->SaveDialogExecute = [&](TSaveDialog& dialog) {
        dialog.FileName = Path("Sub/copy");
        dialog.FilterIndex = 4;
        return true;
    };
    const auto seen = dialogs_.Run([&] { form->FormPaint(); });
    EXPECT_EQ(seen, GetParam().messages);
    EXPECT_FALSE(form->CommandLinePending);
    EXPECT_EQ(form->SelectedFile(), "");

    const Outcome outcome = GetParam().outcome;
    // A wrong argument count, a folder or a missing file leaves the directory alone; an unknown
    // switch with an existing file still moves it to Sub.
    EXPECT_EQ(form->Directory(), outcome == Outcome::kNothing ? programDir_.path() : Path("Sub"));
    EXPECT_EQ(form->FileListSelectedFile(), "");
    EXPECT_EQ(form->Sound().Playing(), outcome == Outcome::kPlaying);
    EXPECT_EQ(QFile::exists(Path("Sub/copy.wav")), outcome == Outcome::kConverted);
    if (outcome == Outcome::kPlaying) {
        EXPECT_EQ(form->StatusText(), TForm1::kPlayingNotice);
        EXPECT_TRUE(form->WOutBox->isEnabled());
        // Finish ends the sound in the fake; the return to Ready is awaited while events run, not
        // checked at once.
        wave_->Finish();
        EXPECT_TRUE(WaitFor([&] { return form->StatusText() == "Ready"; }));
    } else {
        EXPECT_EQ(form->StatusText(), "Ready");
    }

    // Later paints do nothing.
    EXPECT_TRUE(dialogs_.Run([&] { form->FormPaint(); }).empty());
}

// The last two rows keep the file valid and spoil the switch. A quote inside it is doubled in the
// message, so /it's is shown as '/it''s'.
INSTANTIATE_TEST_SUITE_P(
    Browser, CommandLineTest,
    ::testing::Values(
        CommandLineCase{{}, Outcome::kNothing, {}, "none"},
        CommandLineCase{{"/P"}, Outcome::kNothing, {}, "one"},
        CommandLineCase{{"/P", "@", "x"}, Outcome::kNothing, {}, "three"},
        CommandLineCase{{"/P", "@dir"}, Outcome::kNothing, {}, "a directory"},
        CommandLineCase{{"/P", "@none"}, Outcome::kNothing, {}, "a missing file"},
        CommandLineCase{{"/P", "@"}, Outcome::kPlaying, {}, "play"},
        CommandLineCase{{"/p", "@"}, Outcome::kPlaying, {}, "play in lower case"},
        CommandLineCase{{"/c", "@"}, Outcome::kConverted, {}, "convert"},
        CommandLineCase{{"-P", "@"}, Outcome::kMoved, {"'-P' is not a valid input parameter"}, "-P"},
        CommandLineCase{{"/it's", "@"}, Outcome::kMoved, {"'/it''s' is not a valid input parameter"},
                        "a quote"}));

using CommandLineStartTest = BrowserWindowTest;

TEST_F(CommandLineStartTest, SendSwitchChoosesCurrentAndSends) {
    WriteWav(Path("kick.wav"), 1000);
    arguments_ = {"/s", Path("kick.wav").toStdString()};
    auto form = Open();
    // Starts from another choice, so that index 0 afterwards proves the request changed it.
    form->BVGrps->SetItemIndex(1);
    dialogs_.Run([&] { form->FormPaint(); });   // the send's own messages get OK
    EXPECT_EQ(form->BVGrps->ItemIndex(), 0);
    EXPECT_EQ(form->SelectedFile(), "");
}

// The request waits for the window's first paint, so its message box opens over a
// window that is on the screen.
TEST_F(CommandLineStartTest, FirstPaintCarriesOutTheRequest) {
    WriteWav(Path("kick.wav"), 1000);
    arguments_ = {"-x", Path("kick.wav").toStdString()};
    // Declared outside the lambda because the box handler reads it too; it stays null until Open
    // returns, hence the handler's null test.
    std::unique_ptr<TForm1> form;
    bool shownWhenAsked = false;
    const auto seen = dialogs_.Run(
        [&] {
            form = Open();
            EXPECT_TRUE(form->CommandLinePending);
            form->show();
            WaitFor([&] { return !form->CommandLinePending; });
        },
        {[&](QWidget* box) {
            shownWhenAsked = form && form->isVisible();
            Dialogs::Press(QMessageBox::Ok)(box);
        }});
    EXPECT_EQ(seen, (std::vector<QString>{"'-x' is not a valid input parameter"}));
    EXPECT_TRUE(shownWhenAsked);
    // A second paint after the request was used up; the next 20 ms of events must bring no further
    // box.
    form->repaint();
    EXPECT_TRUE(dialogs_.Run([&] { QTest::qWait(20); }).empty());
}

} // namespace
} // namespace morvadel::testing
