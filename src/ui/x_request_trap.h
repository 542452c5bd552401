#pragma once

// Catching the X server's refusal of the program's own requests.

#include <X11/Xlib.h>

namespace ui {

// Catches the X errors of the requests made on `display` while it lives:
// Refused() says whether the server refused any of them, and the handler
// that would end the program never sees them.
//  - Forwarded: errors of requests made before the trap began, and errors
//    of other displays, go to the handler installed when the outermost
//    trap began (the program's), as if no trap were there.
//  - Nesting: a trap may begin while another lives; an error goes to the
//    innermost trap of its display whose requests it concerns. Traps end in
//    the reverse order they began, as scoped objects do.
//  - Cost: each Refused() is one round trip (a sync), and so is the end of
//    a trap whose requests have not all been answered; a trap that made no
//    request, or whose last Refused() followed its last request, ends
//    without one.
// GDK's own trap (gdk_error_trap_push) is another thing: it takes every
// error that arrives while it is pushed, whatever request it concerns. A
// toolkit call that pushes it inside this trap would take an error of ours
// still on its way: call Refused() before such a call where a request of
// ours may have been refused.
class RequestTrap {
public:
    explicit RequestTrap(Display* display);
    ~RequestTrap();
    RequestTrap(const RequestTrap&) = delete;
    RequestTrap& operator=(const RequestTrap&) = delete;

    // Waits for the server's answer to every request so far: whether it
    // refused any made under this trap.
    bool Refused();

private:
    static int OnError(Display* display, XErrorEvent* error);

    static RequestTrap* innermost_;
    Display* const display_;
    const unsigned long first_;          // the serial of the first request made under the trap
    RequestTrap* const outer_;           // the trap this one began inside, if any
    XErrorHandler previous_ = nullptr;   // the outermost trap's: the handler before any trap
    unsigned long answered_before_;      // the server has answered every request of ours before this one
    bool refused_ = false;
};

}  // namespace ui
