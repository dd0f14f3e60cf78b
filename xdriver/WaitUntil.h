// Waiting for something that another process does in its own time.
#pragma once

#include <chrono>
#include <functional>

namespace xsession {

// Polls cond every pollInterval until it holds or timeout has passed; the
// condition is checked once more at the end. Returns whether it held.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10));

} // namespace xsession
