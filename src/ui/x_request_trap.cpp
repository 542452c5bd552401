#include "ui/x_request_trap.h"

#include <cstdlib>

#include "ui/request_serial.h"

namespace ui {

RequestTrap* RequestTrap::innermost_ = nullptr;

RequestTrap::RequestTrap(Display* display)
    : display_(display), first_(NextRequest(display)), outer_(innermost_), answered_before_(first_) {
    // Only the outermost trap takes over the handler: an inner one that
    // installed OnError again would forward to OnError itself.
    if (!outer_) previous_ = XSetErrorHandler(OnError);
    innermost_ = this;
}

RequestTrap::~RequestTrap() {
    if (NextRequest(display_) != answered_before_) XSync(display_, False);  // its errors come to it
    // A trap that ended out of order would leave errors routed to a dead one.
    if (innermost_ != this) std::abort();
    innermost_ = outer_;
    if (!outer_) XSetErrorHandler(previous_);
}

bool RequestTrap::Refused() {
    XSync(display_, False);
    answered_before_ = NextRequest(display_);
    return refused_;
}

int RequestTrap::OnError(Display* display, XErrorEvent* error) {
    const RequestTrap* outermost = nullptr;
    for (RequestTrap* trap = innermost_; trap; trap = trap->outer_) {
        if (trap->display_ == display && SerialAtOrAfter(error->serial, trap->first_)) {
            trap->refused_ = true;
            return 0;
        }
        outermost = trap;
    }
    return outermost && outermost->previous_ ? outermost->previous_(display, error) : 0;
}

}  // namespace ui
