/*
 * Installs itself as the message service on construction and uninstalls on destruction. Each
 * message or input box is recorded before it is answered from the front of its queue. An empty
 * message queue falls back to the style's default answer, and an empty input queue answers an
 * empty string. doEvents counts event-pump passes and calls the optional hook.
 */
#include "support/scripted_messages.h"

namespace varnick::test {

ScriptedMessageService::ScriptedMessageService() {
    setMessageService(this);
}
ScriptedMessageService::~ScriptedMessageService() {
    setMessageService(nullptr);
}

std::vector<std::string> ScriptedMessageService::prompts() const {
    std::vector<std::string> out;
    for (const auto& m : messages_) out.push_back(m.prompt);
    return out;
}

MsgBoxResult ScriptedMessageService::msgBox(const std::string& prompt, int style,
                                            const std::string& title) {
    messages_.push_back({prompt, style, title});
    // The box stays recorded even when no scripted answer is left.
    if (answers_.empty()) return defaultAnswer(style);
    const MsgBoxResult r = answers_.front();
    answers_.pop_front();
    return r;
}

std::string ScriptedMessageService::inputBox(const std::string& prompt, const std::string& title,
                                             const std::string& defaultText) {
    inputPrompts_.push_back(prompt);
    inputBoxes_.push_back({prompt, title, defaultText});
    if (inputs_.empty()) return {};
    std::string r = std::move(inputs_.front());
    inputs_.pop_front();
    return r;
}

void ScriptedMessageService::doEvents(bool excludeUserInput) {
    ++pumps_;
    if (excludeUserInput) ++pumpsExcludingInput_;
    // The hook gets the count after the increment, so its first call receives 1.
    if (pumpHook_) pumpHook_(pumps_);
}

}  // namespace varnick::test
