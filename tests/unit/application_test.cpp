// The application object on a stand-in toolkit: what it asks of its peer
// when it runs, ends and meets an error, with no display at all.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/application.h"

namespace {

// Records what the application asks; the loop runs `during_loop`.
struct StandIn {
    std::vector<std::string> calls;
    std::function<void()> during_loop;
    bool error_box_ends = false;
};

class StandInPeer final : public ui::ApplicationPeer {
public:
    explicit StandInPeer(StandIn& record) : record_(record) {}
    bool Open(int*, char***, std::string*) override {
        record_.calls.push_back("open");
        return true;
    }
    std::unique_ptr<ui::FormPeer> MakeFormPeer(ui::Form& form) override {
        struct Shown final : ui::FormPeer {
            explicit Shown(StandIn& record, std::string name) : record(record), name(std::move(name)) {}
            void Show() override { record.calls.push_back("show " + name); }
            StandIn& record;
            std::string name;
        };
        return std::make_unique<Shown>(record_, form.Name());
    }
    void RunLoop() override {
        record_.calls.push_back("loop");
        if (record_.during_loop) record_.during_loop();
    }
    void EndLoop() override { record_.calls.push_back("end loop"); }
    bool ErrorBoxEnds(const std::string& message) override {
        record_.calls.push_back("error box: " + message);
        return record_.error_box_ends;
    }

private:
    StandIn& record_;
};

class Window : public ui::Form {
public:
    Window() : ui::Form(ui::FormDesign{"Main", "A window", nullptr, {0, 0, 100, 100}, {}}) {}
};

struct Outcome {
    int status;
    std::vector<std::string> calls;
};

// Runs an application with one form on the stand-in, `during_loop` inside its loop.
Outcome RunWith(std::function<void()> during_loop, bool error_box_ends = false) {
    StandIn record{{}, std::move(during_loop), error_box_ends};
    ui::Application application(std::make_unique<StandInPeer>(record));
    EXPECT_TRUE(application.Initialize(nullptr, nullptr, nullptr));
    Window* window = nullptr;
    application.CreateForm(window);
    const int status = application.Run();
    return {status, record.calls};
}

TEST(Application, RunsTheMainFormsLoopUntilTerminate) {
    const Outcome outcome = RunWith([] { ui::Application::Instance().Terminate(); });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"open", "show Main", "loop", "end loop"}));
}

TEST(Application, ErrorBoxContinueGoesOnAndEndProgramEndsWithStatusOne) {
    const auto throwing = [] { ui::RunGuarded([] { throw std::runtime_error("it failed"); }); };
    const Outcome go_on = RunWith(throwing, false);
    EXPECT_EQ(go_on.status, 0);
    EXPECT_EQ(go_on.calls.back(), "error box: it failed");
    const Outcome end = RunWith(throwing, true);
    EXPECT_EQ(end.status, ui::Application::kEndedAfterErrorStatus);
    EXPECT_EQ(end.calls, (std::vector<std::string>{"open", "show Main", "loop", "error box: it failed", "end loop"}));
}

TEST(Application, WithoutAToolkitThereIsNoDisplayToOpen) {
    ui::Application application;
    std::string error;
    EXPECT_FALSE(application.Initialize(nullptr, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

// Running out of memory is told in a user's words: what happened and what
// helps, without claiming a picture was left half drawn.
TEST(DescribeException, OutOfMemorySaysWhatHappenedAndWhatHelps) {
    const std::string text = ui::DescribeException(std::bad_alloc());
    EXPECT_EQ(text.rfind("Out of memory: ", 0), 0u) << text;
    EXPECT_NE(text.find("make the window smaller"), std::string::npos) << text;
    EXPECT_EQ(text.find("incomplete"), std::string::npos) << text;
    EXPECT_EQ(ui::DescribeException(std::runtime_error("its own words")), "its own words");
}

}  // namespace
