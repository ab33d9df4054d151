// The application object: a failure in a form's creation handler is shown in the
// default exception box and start-up goes on; forms are destroyed as asked.

#include "platform/application.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FailingForm : public platform::TForm {
public:
    void FormCreateEvent() override
    {
        // Set before the throw, so the flag proves that the handler itself ran; a form whose
        // handler was skipped would leave it false.
        reached = true;
        throw platform::EInOutError("Unable to open file \"it.lng\"");
    }
    bool reached = false;
};

class PlainForm : public platform::TForm {
public:
    void FormCreateEvent() override { created = true; }
    bool created = false;
};

TEST(Application, AFailingCreationHandlerIsShownAndTheNextFormIsStillCreated)
{
    platform::TApplication* app = platform::Application();
    ASSERT_NE(app, nullptr);
    std::vector<platform::BoxRequest> boxes;
    // The hook records each request in place of a box on screen and returns a default answer, so
    // nothing waits for a user.
    platform::SetBoxHook([&](const platform::BoxRequest& request) {
        boxes.push_back(request);
        return platform::BoxAnswer{};
    });
    std::vector<std::string> trace;
    platform::SetTraceHook([&](const std::string& step) { trace.push_back(step); });

    FailingForm* failing = nullptr;
    PlainForm* plain = nullptr;
    app->CreateForm(failing);
    app->CreateForm(plain);
    // The trace names a form by its object name, so the names have to be in place before the forms
    // are destroyed.
    failing->setObjectName("First");
    plain->setObjectName("Second");

    ASSERT_NE(failing, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(failing->reached);
    EXPECT_TRUE(plain->created);
    EXPECT_EQ(app->MainForm(), failing) << "the first form created is the main form";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Exception);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unable to open file \"it.lng\""));

    // The second form goes by itself, then DestroyForms takes what is left. Exactly two trace
    // entries show that the form already destroyed is not visited again.
    app->DestroyForm(plain);
    app->DestroyForms();
    EXPECT_EQ(trace, (std::vector<std::string>{"destroy Second", "destroy First"}));
    EXPECT_EQ(app->MainForm(), nullptr);
    // Both hooks hold references to vectors local to this test, so they are taken out before those
    // vectors go.
    platform::SetBoxHook({});
    platform::SetTraceHook({});
}

} // namespace
