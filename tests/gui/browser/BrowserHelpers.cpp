/*
 * Gives the browser tests their sample files, their window and their input. Files are built byte
 * by byte with known contents, and the constructor sets a factory that puts a fake wave output
 * behind the window. Clicks and keys go to the real widgets at positions taken from the current
 * layout, and later effects are awaited by polling.
 */
#include "BrowserHelpers.h"

#include "audio/Audio.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

namespace morvadel::testing {

namespace {

// Low byte first, as RIFF wants it. Masking keeps the two's complement bits of a negative sample:
// -10000 becomes F0 D8.
void Put16(QByteArray& bytes, int value) {
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(QByteArray& bytes, std::uint32_t value) {
    Put16(bytes, static_cast<int>(value & 0xFFFF));
    Put16(bytes, static_cast<int>(value >> 16));
}

} // namespace

void WriteWav(const QString& file, int frames, int rate) {
    QByteArray bytes("RIFF");
    // Counts all that follows this field: 36 header bytes and two per frame, so 1000 frames give
    // 2036 in a file of 2044 bytes.
    Put32(bytes, static_cast<std::uint32_t>(36 + frames * 2));
    bytes.append("WAVEfmt ");
    Put32(bytes, 16);
    Put16(bytes, 1);
    Put16(bytes, 1);
    Put32(bytes, static_cast<std::uint32_t>(rate));
    Put32(bytes, static_cast<std::uint32_t>(rate * 2));
    Put16(bytes, 2);
    Put16(bytes, 16);
    bytes.append("data");
    Put32(bytes, static_cast<std::uint32_t>(frames * 2));
    // Steps by 97 from -10000 and wraps below 10000: frame 206 is 9982, frame 207 is -9921.
    for (int i = 0; i < frames; ++i) Put16(bytes, (i * 97) % 20000 - 10000);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    out.write(bytes);
}

void WriteBytes(const QString& file, std::int64_t size) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
    out.write(QByteArray(static_cast<qsizetype>(size), 'x'));
}

BrowserWindowTest::BrowserWindowTest() {
    // The caller of the factory owns the fake; wave_ only observes it and is valid no longer than
    // that owner keeps it.
    createWaveOut_ = [this](EventLoop& loop) {
        auto wave = std::make_unique<FakeWaveOut>(loop, waveDevices_, waveCalls_);
        wave_ = wave.get();
        return wave;
    };
}

std::unique_ptr<TForm1> BrowserWindowTest::Show() {
    auto form = Open();
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
}

namespace {

// The middle of a row's name, where a click on the row lands whatever the other columns.
QPoint NameCentre(QTreeWidget* list, QTreeWidgetItem* item) {
    return {list->columnViewportPosition(0) + list->columnWidth(0) / 2,
            list->visualItemRect(item).center().y()};
}

} // namespace

void BrowserWindowTest::ClickFile(TForm1& form, const QString& name, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers) {
    QTreeWidget* list = form.FileListBox1;
    // Three pixels above the viewport's bottom, which is blank only while the rows end higher up.
    QPoint at(5, list->viewport()->height() - 3);
    if (!name.isEmpty()) {
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        at = NameCentre(list, found.front());
    }
    QTest::mouseClick(list->viewport(), button, modifiers, at);
}

void BrowserWindowTest::DoubleClickFile(TForm1& form, const QString& name) {
    QTreeWidget* list = form.FileListBox1;
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QPoint at = NameCentre(list, found.front());
    // Qt's item views take a double click on a row not pressed before as a plain press, so a
    // single click has to come first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void BrowserWindowTest::ClickDirectories(TForm1& form, Qt::MouseButton button) {
    QTreeWidget* tree = form.DirectoryListBox1;
    QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(tree->currentItem()).center());
}

void BrowserWindowTest::Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
}

std::vector<QString> BrowserWindowTest::VisibleItems(TForm1& form) {
    std::vector<QString> names;
    for (QAction* action : form.PopupMenu1->actions())
        if (action->isVisible()) names.push_back(action->objectName());
    return names;
}

// done runs at least twice, even when it holds at once, so it must not change anything. The last
// call counts what came true during the final wait.
bool BrowserWindowTest::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QTest::qWait(5);
    return done();
}

} // namespace morvadel::testing
