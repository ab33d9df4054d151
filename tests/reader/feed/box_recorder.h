/*
 * Swaps in a message box hook that notes each request's text and kind at matching indexes, and
 * puts the previous hook back on destruction.
 */
#pragma once
// Records every message box while it lives instead of showing it.

#include "platform/boxes.h"

#include <string>
#include <vector>

class BoxRecorder {
public:
    BoxRecorder()
    {
        previous_ = platform::SetBoxHook([this](const platform::BoxRequest& request) {
            texts.push_back(request.text.toStdString());
            kinds.push_back(request.kind);
            return platform::BoxAnswer{};
        });
    }
    ~BoxRecorder() { platform::SetBoxHook(previous_); }
    // The hook captures this, so a copy would record nothing yet restore the hook again.
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<std::string> texts;
    std::vector<platform::BoxKind> kinds;

private:
    platform::BoxHook previous_;
};
