// A web browser that a test drives as a user would: Debian's Chromium,
// headless, with a fresh empty profile, through its WebDriver (chromedriver)
// spoken to over HTTP on the loopback address.
#pragma once

#include "CapturedProcess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace e2e {

class Browser {
public:
    // Starts chromedriver on a free port of 127.0.0.1 and, through it, a
    // headless Chromium whose window is width x height pixels (by default a
    // laptop's screen; the page gets what the browser's bars leave of it).
    // Throws std::runtime_error if either does not start.
    explicit Browser(int width = 1366, int height = 768);
    // Ends the browser and chromedriver, whatever is left of them, and
    // removes the profile. Both also end if this process dies: chromedriver
    // by its parent-death signal, Chromium by one of its own when
    // chromedriver goes.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Runs `script` in every page opened from now on, before the page's own
    // scripts.
    void RunBeforeEachPage(const std::string& script);
    void Open(const std::string& url);

    // Runs `script` (a function body, which sees `arguments`) in the page
    // and returns what it returns.
    nlohmann::json Run(const std::string& script,
                       const nlohmann::json& arguments = nlohmann::json::array());

    // Waits until the element matching the selector is there, displayed and
    // enabled, so that typing into it or clicking it can work; false if it is
    // not by the timeout.
    bool WaitUntilInteractable(const std::string& selector, std::chrono::milliseconds timeout);
    // Types text into the element matching the selector.
    void Type(const std::string& selector, const std::string& text);
    // Clicks the element matching the selector, in its middle.
    void Click(const std::string& selector);
    // Holds down `modifier` (a WebDriver key, such as "\uE009" for Control)
    // while pressing and releasing `key`.
    void Chord(const std::string& modifier, const std::string& key);
    // Moves the mouse to (x, y) of the page's viewport and clicks button 1
    // there: a press and a release, as real input events.
    void ClickAt(int x, int y);

private:
    nlohmann::json Call(const std::string& method, const std::string& path,
                        const nlohmann::json& body = nullptr);
    std::string Element(const std::string& selector);

    std::filesystem::path folder_; // the profile and the launcher
    std::unique_ptr<CapturedProcess> driver_;
    std::string address_; // http://127.0.0.1:PORT
    std::string session_;
};

} // namespace e2e
