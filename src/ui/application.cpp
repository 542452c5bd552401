#include "ui/application.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace ui {

namespace {
Application* g_instance = nullptr;
void PrintError(std::string_view message) {
    std::fprintf(stderr, "error: %.*s\n", static_cast<int>(message.size()), message.data());
}

// Room for any message of the program's own, the out-of-memory one included.
constexpr std::size_t kReservedMessageLength = 512;
}

Application::Application(std::unique_ptr<ApplicationPeer> peer) : peer_(std::move(peer)) {
    if (g_instance) throw std::logic_error("only one application object may exist");
    pending_message_.reserve(kReservedMessageLength);
    g_instance = this;
}

Application::~Application() {
    forms_.clear();  // forms (and their windows) go before the toolkit's loop state
    g_instance = nullptr;
}

Application& Application::Instance() {
    if (!g_instance) throw std::logic_error("no application object");
    return *g_instance;
}

Application* Application::Current() { return g_instance; }

void Application::Adopt(std::unique_ptr<Form> form) {
    if (forms_.empty()) form->OnClose = [this] { Terminate(); };
    forms_.push_back(std::move(form));
}

bool Application::Initialize(int* argc, char*** argv, std::string* error) {
    if (!peer_) {
        if (error) *error = "no toolkit to open a display with";
        return false;
    }
    initialized_ = peer_->Open(argc, argv, error);
    return initialized_;
}

int Application::Run() {
    if (!initialized_) throw std::logic_error("the application was not initialised");
    if (forms_.empty()) return exit_status_;
    if (!terminated_) {
        Form& main_form = *forms_.front();
        if (!main_form.Shown()) main_form.SetPeer(peer_->MakeFormPeer(main_form));
        main_form.Show();
        running_ = true;
        peer_->RunLoop();
        running_ = false;
    }
    return exit_status_;
}

void Application::QueueReport(std::string_view message) noexcept {
    if (!initialized_ || box_shown_) {
        // No display to show a box on, or a box already shown: reporting in
        // turn could only recurse.
        EndWithError(message);
        return;
    }
    if (report_pending_) return;  // the first error's box tells it
    try {
        pending_message_ = message;
    } catch (...) {
        pending_message_ = "Out of memory.";  // short enough to need no allocation
    }
    report_pending_ = true;
    peer_->ScheduleReport();
}

void Application::ShowPendingReport() noexcept {
    if (!report_pending_ || terminated_) return;
    report_pending_ = false;
    box_shown_ = true;
    bool ends = false;
    try {
        ends = peer_->UserEndsFromErrorBox(pending_message_);
    } catch (...) {
        PrintError(pending_message_);
        ends = true;
    }
    box_shown_ = false;
    if (ends) Quit(kEndedAfterErrorStatus);
}

void Application::EndWithError(std::string_view message) noexcept {
    PrintError(message);
    if (box_shown_) peer_->CloseErrorBox();
    Quit(kEndedAfterErrorStatus);
}

void Application::Quit(int status) {
    if (terminated_) return;
    terminated_ = true;
    exit_status_ = status;
    if (running_) peer_->EndLoop();
}

void Application::Terminate() { Quit(0); }

void ReportEscapedException(std::string_view message) noexcept {
    if (Application* application = Application::Current()) {
        application->QueueReport(message);
    } else {
        PrintError(message);
    }
}

std::string_view DescribeException(const std::exception& error) noexcept {
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        // Whether anything was drawn before the failure is not known here: the
        // text says what happened and what helps, and no more.
        return "Out of memory: there was not enough memory to carry out the command. A smaller window needs "
               "less; make the window smaller, or close other programs, and try again.";
    }
    return error.what();
}

}  // namespace ui
