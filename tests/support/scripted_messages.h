// A message service for tests: answers message and input boxes from queues and records every
// box shown, so no test ever waits on a modal box.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/message_service.h"

namespace varnick::test {

struct ShownMessage {
    std::string prompt;
    int style = 0;
    std::string title;
};

struct ShownInputBox {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

class ScriptedMessageService final : public MessageService {
  public:
    // Installs itself; the destructor restores the headless service.
    ScriptedMessageService();
    ~ScriptedMessageService() override;

    // Answers for the next boxes, in order; an empty queue takes the default button.
    void answer(MsgBoxResult result) { answers_.push_back(result); }
    // Texts for the next input boxes; an empty queue answers "" (Cancel).
    void input(std::string text) { inputs_.push_back(std::move(text)); }
    // Called at every pass of the event pump with the pass number (1, 2, ...).
    void onDoEvents(std::function<void(int)> hook) { pumpHook_ = std::move(hook); }

    const std::vector<ShownMessage>& messages() const { return messages_; }
    std::vector<std::string> prompts() const;
    const std::vector<std::string>& inputPrompts() const { return inputPrompts_; }
    const std::vector<ShownInputBox>& inputBoxes() const { return inputBoxes_; }
    int beeps() const { return beeps_; }
    int pumps() const { return pumps_; }
    // Passes of the event pump that kept user input queued.
    int pumpsExcludingInput() const { return pumpsExcludingInput_; }
    void clear() {
        messages_.clear();
        inputPrompts_.clear();
        inputBoxes_.clear();
    }

    MsgBoxResult msgBox(const std::string& prompt, int style, const std::string& title) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void beep() override { ++beeps_; }
    void doEvents(bool excludeUserInput) override;

  private:
    std::deque<MsgBoxResult> answers_;
    std::deque<std::string> inputs_;
    std::vector<ShownMessage> messages_;
    std::vector<std::string> inputPrompts_;
    std::vector<ShownInputBox> inputBoxes_;
    std::function<void(int)> pumpHook_;
    int beeps_ = 0;
    int pumps_ = 0;
    int pumpsExcludingInput_ = 0;
};

}  // namespace varnick::test
