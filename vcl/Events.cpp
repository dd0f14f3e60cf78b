/*
 * Holds the program's one exception handler and passes it the exception that DeliverEvent caught,
 * or prints that exception's message when none is installed.
 */
#include "vcl/Events.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace {

TEventExceptionHandler& InstalledHandler() {
    // Built on first call, so a static initialiser elsewhere can already install a handler.
    static TEventExceptionHandler handler;
    return handler;
}

} // namespace

TEventExceptionHandler SetEventExceptionHandler(TEventExceptionHandler handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}

void HandleEventException(TObject* sender) noexcept {
    try {
        if (const TEventExceptionHandler& handler = InstalledHandler()) {
            // If the handler itself throws, the catches below print that new exception; leaving
            // this noexcept function would end the program.
            handler(sender);
            return;
        }
        // Rethrowing lets the catch clauses sort the exception by type; with none in flight,
        // nothing is printed.
        if (const std::exception_ptr current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "%s\n", exception.what());
    } catch (...) {
        std::fputs("Unknown exception\n", stderr);
    }
}
