#include "ui/application.h"

#include <new>
#include <stdexcept>

namespace ui {

namespace {
Application* g_instance = nullptr;
}

Application::Application() {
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

void Application::Quit(int status) {
    if (terminated_) return;
    terminated_ = true;
    exit_status_ = status;
    if (running_ && end_loop_) end_loop_();
}

void Application::Terminate() { Quit(0); }

std::string DescribeException(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return "Out of memory: there was not enough memory to finish the command, so it stopped part of the "
               "way. The picture may be incomplete.";
    }
    return error.what();
}

}  // namespace ui
