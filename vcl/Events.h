#pragma once
// Events: the handlers a control raises, the names a form description binds
// them by, and their delivery, which lets no exception unwind through Qt's
// event loop.

#include "vcl/System.h"

#include <QFlags>

#include <functional>

enum TMouseButton : int { mbLeft, mbRight, mbMiddle };

enum TShiftStateElement : int {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = QFlags<TShiftStateElement>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// An event that a form description may bind to a handler of the form. Exactly
// one of the two pointers is set: it tells the handler's form and where the
// bound handler is stored.
struct TEventSlot {
    const char* name;
    TNotifyEvent* notify;
    TMouseEvent* mouse;
};

// Shows the exception in flight (std::current_exception) to the user.
using TEventExceptionHandler = std::function<void(TObject* Sender)>;
// Installs the handler of exceptions that event handlers throw, and returns
// the one it replaces; the application installs its error box here. Without
// one, the exception's message goes to the standard error.
TEventExceptionHandler SetEventExceptionHandler(TEventExceptionHandler handler);
// Hands the exception in flight to the installed handler. Never throws.
void HandleEventException(TObject* sender) noexcept;

// Raises an event: calls handler(sender, args...) if a handler is bound.
// The call goes through a copy of the handler, since a handler may bind
// another one to its own event while it runs. Whatever the handler throws
// is shown to the user and goes no further, so no exception ever unwinds
// through Qt's event loop.
template <class Handler, class... Args>
void DeliverEvent(TObject* sender, const Handler& handler, Args... args) noexcept {
    if (!handler) {
        return;
    }
    try {
        const Handler call = handler;
        call(sender, args...);
    } catch (...) {
        HandleEventException(sender);
    }
}
