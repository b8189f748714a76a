/*
 * Routes every box, beep and event pump through one swappable MessageService, falling back to a
 * headless one that logs to stderr and answers with the style's default button. The bas wrappers
 * fill in the program's title when none is given.
 */
#include "common/message_service.h"

#include <cstdio>

#include "common/vector_state.h"
#include "identity.h"

namespace varnick {

// The low three bits pick the button set and the default-button bits its position: vbYesNo |
// vbDefaultButton2 = 260 gives row 4, position 2, vbNo. Two-button rows repeat their last entry,
// so a third default still answers.
MsgBoxResult defaultAnswer(int style) {
    const int buttons = style & 7;
    const int which = (style & vbDefaultButton3) ? 3 : (style & vbDefaultButton2) ? 2 : 1;
    static const MsgBoxResult kButtons[6][3] = {
        {vbOK, vbOK, vbOK},      {vbOK, vbCancel, vbCancel}, {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel}, {vbYes, vbNo, vbNo},        {vbRetry, vbCancel, vbCancel},
    };
    // Button codes 6 and 7 have no row and answer vbOK.
    if (buttons > 5) return vbOK;
    return kButtons[buttons][which - 1];
}

namespace {

class HeadlessMessageService final : public MessageService {
  public:
    MsgBoxResult msgBox(const std::string& prompt, int style, const std::string& title) override {
        std::fprintf(stderr, "[%s] %s\n", title.c_str(), prompt.c_str());
        return defaultAnswer(style);
    }
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string&) override {
        std::fprintf(stderr, "[%s] %s (no input: cancelled)\n", title.c_str(), prompt.c_str());
        return {};
    }
    void beep() override {}
    void doEvents(bool) override {}
};

HeadlessMessageService gHeadless;
MessageService* gService = &gHeadless;

std::string titleOr(const std::string& title) {
    return title.empty() ? std::string(identity::kTitle) : title;
}

}  // namespace

MessageService& messageService() {
    return *gService;
}

void setMessageService(MessageService* service) {
    gService = service ? service : &gHeadless;
}

MsgBoxResult basMsgBox(const std::string& prompt, int style, const std::string& title) {
    return gService->msgBox(prompt, style, titleOr(title));
}

std::string basInputBox(const std::string& prompt, const std::string& title,
                        const std::string& defaultText) {
    return gService->inputBox(prompt, titleOr(title), defaultText);
}

void basBeep() {
    gService->beep();
}

void basDoEvents(bool excludeUserInput) {
    gService->doEvents(excludeUserInput);
    // Cleared after every pump, whatever the service did.
    clearVectorUpperState();
}

}  // namespace varnick
