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

// Records what the application asks; the loop runs `during_loop`, then the
// reports it was asked to schedule; the error box runs `during_box`.
struct StandIn {
    std::vector<std::string> calls;
    std::function<void()> during_loop;
    bool error_box_ends = false;
    std::function<void()> during_box;
    int reports_scheduled = 0;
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
        for (; record_.reports_scheduled > 0; --record_.reports_scheduled) {
            ui::Application::Instance().ShowPendingReport();
        }
    }
    void EndLoop() override { record_.calls.push_back("end loop"); }
    bool UserEndsFromErrorBox(const std::string& message) override {
        record_.calls.push_back("error box: " + message);
        if (record_.during_box) record_.during_box();
        return record_.error_box_ends;
    }
    void CloseErrorBox() override { record_.calls.push_back("close error box"); }
    void ScheduleReport() override {
        record_.calls.push_back("report scheduled");
        ++record_.reports_scheduled;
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

// Runs an application with one form on the stand-in, `during_loop` inside
// its loop and `during_box` inside the error box.
Outcome RunWith(std::function<void()> during_loop, bool error_box_ends = false,
                std::function<void()> during_box = nullptr) {
    StandIn record{{}, std::move(during_loop), error_box_ends, std::move(during_box)};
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

void Fail(const std::string& message) {
    ui::RunGuarded([&] { throw std::runtime_error(message); });
}

// The box opens from the loop, after the handler (and any repaint) is done.
TEST(Application, ErrorBoxContinueGoesOnAndEndProgramEndsWithStatusOne) {
    const auto failing = [] { Fail("it failed"); };
    const Outcome go_on = RunWith(failing, false);
    EXPECT_EQ(go_on.status, 0);
    EXPECT_EQ(go_on.calls, (std::vector<std::string>{"open", "show Main", "loop", "report scheduled",
                                                     "error box: it failed"}));
    const Outcome end = RunWith(failing, true);
    EXPECT_EQ(end.status, ui::Application::kEndedAfterErrorStatus);
    EXPECT_EQ(end.calls, (std::vector<std::string>{"open", "show Main", "loop", "report scheduled",
                                                   "error box: it failed", "end loop"}));
}

// One failure, one box: errors met before the box opens are told by the
// first one's box; after it closes, the next error has a box of its own.
TEST(Application, ErrorsBeforeTheBoxOpensGiveOneBox) {
    const Outcome outcome = RunWith([] {
        Fail("first");
        Fail("second");
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"open", "show Main", "loop", "report scheduled",
                                                       "error box: first"}));
    const Outcome again = RunWith([] {
        Fail("first");
        ui::Application::Instance().ShowPendingReport();
        Fail("second");
    });
    EXPECT_EQ(again.calls, (std::vector<std::string>{"open", "show Main", "loop", "report scheduled",
                                                     "error box: first", "report scheduled", "error box: second"}));
}

// An error while the box is shown cannot be told by another box: the
// program ends with one line and status 1, closing the box.
TEST(Application, AnErrorWhileTheBoxIsShownEndsTheProgramWithOneLine) {
    testing::internal::CaptureStderr();
    const Outcome outcome = RunWith([] { Fail("first"); }, false, [] { Fail("second"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: second\n");
    EXPECT_EQ(outcome.status, ui::Application::kEndedAfterErrorStatus);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"open", "show Main", "loop", "report scheduled",
                                                       "error box: first", "close error box", "end loop"}));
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
    const std::string text{ui::DescribeException(std::bad_alloc())};
    EXPECT_EQ(text.rfind("Out of memory: ", 0), 0u) << text;
    EXPECT_NE(text.find("make the window smaller"), std::string::npos) << text;
    EXPECT_EQ(text.find("incomplete"), std::string::npos) << text;
    EXPECT_EQ(ui::DescribeException(std::runtime_error("its own words")), "its own words");
}

}  // namespace
