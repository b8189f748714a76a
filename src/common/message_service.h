// Message boxes, input boxes, the beep and the event pump: one service for the whole program.
//
// The windows install a service that shows real dialogs; tests install a scripted one that
// answers from a queue. With none installed the program runs headless: messages go to stderr
// and every box takes its default button.
#pragma once

#include <string>

namespace varnick {

// Buttons, icons and default button of a message box; combine one of each with "|".
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

// The button that closed a message box.
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// The answer a box gives when it is confirmed with its default button.
MsgBoxResult defaultAnswer(int style);

class MessageService {
  public:
    virtual ~MessageService() = default;
    virtual MsgBoxResult msgBox(const std::string& prompt, int style, const std::string& title) = 0;
    // The text typed, or the empty text after Cancel.
    virtual std::string inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;
    virtual void beep() = 0;
    // Lets pending window events run; with excludeUserInput, clicks and keys stay queued.
    virtual void doEvents(bool excludeUserInput) = 0;
};

// The service in force; never null (the headless one when nothing is installed).
MessageService& messageService();
// Installs a service (not owned); nullptr restores the headless one.
void setMessageService(MessageService* service);

// Shorthands with the program's title when no title is given.
MsgBoxResult basMsgBox(const std::string& prompt, int style = vbOKOnly,
                       const std::string& title = {});
std::string basInputBox(const std::string& prompt, const std::string& title = {},
                        const std::string& defaultText = {});
void basBeep();
void basDoEvents(bool excludeUserInput = false);

}  // namespace varnick
