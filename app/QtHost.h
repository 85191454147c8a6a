#pragma once
// The desktop program's answer to what the libraries ask of the user interface:
// Qt dialogs over the main window, its status line and its cursor.

#include "platform/Host.h"

namespace morvadel {

class TForm1;

class QtHost : public Host {
public:
    explicit QtHost(TForm1& form) : form_(form) {}
    ~QtHost() override;

    void ShowMessage(const std::string& text) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool ConfirmYesNo(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    void SetBusy(bool busy) override;
    bool Busy() const { return busy_; }

    //! A message of more lines shows this many; the whole text is in its details.
    static constexpr int kShownLines = 25;

private:
    TForm1& form_;
    bool busy_ = false;
};

} // namespace morvadel
