#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/components.h"

namespace ui {

// The toolkit's side of the application object, as FormPeer is a form's:
// the display, the event loop and the error box.
class ApplicationPeer {
public:
    virtual ~ApplicationPeer() = default;
    // Opens the display, taking the toolkit's standard options out of argv;
    // on failure false, with a one-line reason in `error`.
    virtual bool Open(int* argc, char*** argv, std::string* error) = 0;
    // The window and widgets of a form being shown.
    virtual std::unique_ptr<FormPeer> MakeFormPeer(Form& form) = 0;
    // Runs the event loop until EndLoop.
    virtual void RunLoop() = 0;
    virtual void EndLoop() = 0;
    // The modal error box for `message`: true when the user ends the program.
    virtual bool UserEndsFromErrorBox(const std::string& message) = 0;
    // Closes the error box being shown, as if the user ended the program.
    virtual void CloseErrorBox() = 0;
    // Has the loop call Application::ShowPendingReport once the events and
    // repaints queued now are done. Makes no C++ allocation, so that a
    // report gets through while C++ allocations fail (the toolkit's own
    // small allocation for the callback is its business).
    virtual void ScheduleReport() = 0;
};

// The one application object: opens the display, owns the forms, runs the
// event loop and ends it. The first form created is the main window.
class Application {
public:
    // Exit status when the user ends the program from the error box.
    static constexpr int kEndedAfterErrorStatus = 1;

    // Without a peer there is no display: forms and their handlers still
    // run, Initialize fails and errors go to stderr.
    explicit Application(std::unique_ptr<ApplicationPeer> peer = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The live application object; there is exactly one while it runs.
    static Application& Instance();
    // The same, or nullptr when there is none.
    static Application* Current();

    // Opens the display, taking the toolkit's standard options out of argv.
    // On failure returns false and sets `error` to a one-line reason.
    bool Initialize(int* argc, char*** argv, std::string* error);

    // Creates a form of class T owned by the application and stores it in
    // `reference` before the constructor's caller sees it.
    template <typename T>
    void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
    }

    // Shows the main form and runs the event loop until Terminate. Returns
    // the program's exit status.
    int Run();

    // Ends the event loop after the current event; Run then returns 0.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Reports an error that escaped an event handler: the error box shows
    // `message` once the handler and the repaints queued behind it are done
    // (a box opened inside a repaint is never painted), and lets the user go
    // on or end the program. Errors reported before the box opens are told
    // by it once; an error while it is shown ends the program with one line
    // on stderr. Without a display the line is all there is.
    void QueueReport(std::string_view message) noexcept;
    // The loop's side of QueueReport: shows the box, if one is due.
    void ShowPendingReport() noexcept;

private:
    void Adopt(std::unique_ptr<Form> form);
    void Quit(int status);
    void EndWithError(std::string_view message) noexcept;

    std::unique_ptr<ApplicationPeer> peer_;  // declared first: it outlives the forms' peers
    std::vector<std::unique_ptr<Form>> forms_;
    bool initialized_ = false;
    bool running_ = false;
    bool terminated_ = false;
    int exit_status_ = 0;
    // The error box's state: a report waiting for the loop, or a box shown.
    bool report_pending_ = false;
    bool box_shown_ = false;
    std::string pending_message_;  // with room reserved: it must be kept when memory has run out
};

// Runs `action` and hands any exception it throws to the error box. Every
// toolkit callback goes through here: a C++ exception must never unwind
// through the toolkit's C frames.
template <typename Action>
void RunGuarded(Action&& action) noexcept;

void ReportEscapedException(std::string_view message) noexcept;

// What the error box says about `error`: its own message, or words a user
// understands where the message is the library's (running out of memory).
// Valid while `error` is; making it needs no memory.
std::string_view DescribeException(const std::exception& error) noexcept;

template <typename Action>
void RunGuarded(Action&& action) noexcept {
    try {
        action();
    } catch (const std::exception& error) {
        ReportEscapedException(DescribeException(error));
    } catch (...) {
        ReportEscapedException("An unknown error occurred.");
    }
}

}  // namespace ui
