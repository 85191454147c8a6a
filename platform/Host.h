#pragma once
// What the libraries need of the user: messages, questions, the status line and the busy
// state. Each front end implements it: the desktop program with dialogs and its status
// bar, the command line with stderr and its options, tests with a recorder. What the
// browser shows (its directory, its selected file) is not asked for here: the front end
// hands it in with each request, and the libraries report which files they made.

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
};

} // namespace morvadel
