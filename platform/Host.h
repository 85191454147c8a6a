#pragma once
// What the libraries need of the user interface. Each front end implements it:
// the desktop program with dialogs and its status bar, the command line with
// stderr and its options, tests with a recorder.

#include <string>

namespace morvadel {

class Host {
public:
    virtual ~Host() = default;

    //! Shows a modal message and returns when the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    //! Asks for a line of text; Cancel returns the preset.
    virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& preset) = 0;
    //! Asks a Yes/No question; true for Yes.
    virtual bool ConfirmYesNo(const std::string& text) = 0;
    //! Replaces the text of the status line.
    virtual void SetStatus(const std::string& text) = 0;
    //! Busy: hourglass cursor and the window disabled; not busy: both restored.
    virtual void SetBusy(bool busy) = 0;

    // What the transfers need of the file browser.
    //! The directory the browser shows, without a trailing separator.
    virtual std::string BrowserDirectory() const = 0;
    //! The full path of the file selected in the file list, or empty.
    virtual std::string BrowserSelectedFile() const { return {}; }
    //! Re-reads the file list.
    virtual void RefreshFileList() {}
};

} // namespace morvadel
