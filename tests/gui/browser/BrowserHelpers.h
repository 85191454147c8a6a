#pragma once
// What the browser, sound and command-line tests share: a shown window over a fake
// wave output, real clicks on the browser's lists, and small sample files.

#include "FakeWaveOut.h"
#include "GuiFixture.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace morvadel::testing {

//! Writes a 16-bit mono PCM WAVE file of frames samples (a ramp) at rate.
void WriteWav(const QString& file, int frames, int rate = 22050);
//! A file of exactly size bytes.
void WriteBytes(const QString& file, std::int64_t size);

class BrowserWindowTest : public GuiTest {
protected:
    BrowserWindowTest();

    //! Opens the window, shows it and waits until it is on the screen.
    std::unique_ptr<TForm1> Show();
    QString Path(const QString& name) const { return programDir_.path() + "/" + name; }

    //! Presses and releases button over the file list's item name ("" for the list's
    //! empty space below its items), with the keys held (Ctrl: one more selected).
    void ClickFile(TForm1& form, const QString& name, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void DoubleClickFile(TForm1& form, const QString& name);
    //! Presses and releases button over the directory list.
    void ClickDirectories(TForm1& form, Qt::MouseButton button);
    //! Releases key over widget (after pressing it).
    static void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    //! The names of the menu's visible items.
    static std::vector<QString> VisibleItems(TForm1& form);
    //! Runs Qt's events until done() holds, at most timeoutMs.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

    std::vector<std::string> waveDevices_ = {"Speakers", "Headphones"};
    FakeWaveOut* wave_ = nullptr;   // the window's wave output, once opened
    std::vector<std::string> waveCalls_;
};

} // namespace morvadel::testing
