// The message service of the windows: real message boxes, input boxes, the beep and the
// event pump over Qt.
#pragma once

#include "common/message_service.h"

namespace varnick {

class QtMessageService final : public MessageService {
  public:
    MsgBoxResult msgBox(const std::string& prompt, int style, const std::string& title) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void beep() override;
    void doEvents(bool excludeUserInput) override;
};

}  // namespace varnick
