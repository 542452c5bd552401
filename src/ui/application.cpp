#include "ui/application.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace ui {

namespace {
Application* g_instance = nullptr;
}

Application::Application(std::unique_ptr<ApplicationPeer> peer) : peer_(std::move(peer)) {
    if (g_instance) throw std::logic_error("only one application object may exist");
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

void Application::ShowException(const std::string& message) {
    if (!initialized_) {
        std::fprintf(stderr, "error: %s\n", message.c_str());
        Quit(kEndedAfterErrorStatus);
        return;
    }
    if (peer_->ErrorBoxEnds(message)) Quit(kEndedAfterErrorStatus);
}

void Application::Quit(int status) {
    if (terminated_) return;
    terminated_ = true;
    exit_status_ = status;
    if (running_) peer_->EndLoop();
}

void Application::Terminate() { Quit(0); }

void ReportEscapedException(const std::string& message) noexcept {
    try {
        if (Application* application = Application::Current()) {
            application->ShowException(message);
        } else {
            std::fprintf(stderr, "error: %s\n", message.c_str());
        }
    } catch (...) {
        // Nothing may leave an event handler; the error box itself failed.
        std::fprintf(stderr, "error: %s\n", message.c_str());
    }
}

std::string DescribeException(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        // Whether anything was drawn before the failure is not known here: the
        // text says what happened and what helps, and no more.
        return "Out of memory: there was not enough memory to carry out the command. A smaller window needs "
               "less; make the window smaller, or close other programs, and try again.";
    }
    return error.what();
}

}  // namespace ui
