/*
 * Drives a headless Chromium by turning browser actions into blocking HTTP requests to
 * chromedriver. The constructor fills address_ and then session_, and the paths of all later
 * requests are built on these two. Requests go through Call, which unwraps the answer or throws
 * std::runtime_error. Type, Click and WaitUntilInteractable look their element up by selector on
 * each call, so no element id is kept while the page changes. A script for RunBeforeEachPage has
 * to be registered before the Open it should affect.
 */
#include "Browser.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What WebDriver calls an element in its answers.
const std::string kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// The flags that let Chromium run headless as root on a machine with no
// network: no sandbox (it refuses root otherwise), no GPU, and none of its
// own connections to the outside (which would be refused and slow it down).
const std::vector<std::string> kChromiumFlags = {
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-crash-reporter",
    "--disable-breakpad",
};

// libcurl may deliver one response in several pieces, so each is appended. Returning anything but
// the full byte count would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

} // namespace

Browser::Browser(int width, int height) {
    std::string pattern = (fs::temp_directory_path() / "browser-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
    // path afterwards.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make the browser's folder");
    }
    folder_ = pattern;
    fs::create_directory(folder_ / "profile");
    // Chromium's browser process gets a parent-death signal: chromedriver
    // leaves it running when it is itself ended by a signal.
    const fs::path launcher = folder_ / "chromium";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anything executes it. Both exec steps keep the process id, so the process
    // chromedriver starts becomes Chromium itself.
    std::ofstream(launcher)
        << "#!/bin/sh\nexec setpriv --pdeathsig KILL /usr/bin/chromium \"$@\"\n";
    fs::permissions(launcher, fs::perms::owner_all);

    // Port 0 lets chromedriver pick a free port, which is then known only from the line it prints.
    driver_ = std::make_unique<CapturedProcess>(
        "/usr/bin/chromedriver", std::vector<std::string>{"--port=0"}, EnvironmentWith({}, {}));
    std::optional<std::string> started =
        driver_->WaitForLine("started successfully on port", std::chrono::seconds(60));
    std::smatch port;
    if (!started || !std::regex_search(*started, port, std::regex("port ([0-9]+)"))) {
        throw std::runtime_error("chromedriver did not start: " + driver_->Output());
    }
    address_ = "http://127.0.0.1:" + port[1].str();

    std::vector<std::string> flags = kChromiumFlags;
    flags.push_back("--user-data-dir=" + (folder_ / "profile").string());
    flags.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    // nlohmann::json turns a braced list of pairs that each start with a string into an object;
    // the vector of flags becomes an array.
    json options = {{"binary", launcher.string()}, {"args", flags}};
    json answer = Call("POST", "/session",
                       {{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}});
    session_ = answer.at("sessionId").get<std::string>();
}

Browser::~Browser() {
    // Ending the session first lets Chromium quit in the ordinary way. An exception must not leave
    // the destructor, so a failed request is dropped.
    if (!session_.empty()) {
        try {
            Call("DELETE", "/session/" + session_);
        } catch (const std::exception&) {
            // Ended below all the same.
        }
    }
    if (driver_) {
        // Chromium's processes are in chromedriver's process group.
        ::kill(-driver_->Pid(), SIGTERM);
        // The negative process id addresses the whole group, which chromedriver leads because
        // CapturedProcess gives it one of its own. It has two seconds to exit before SIGKILL.
        if (!driver_->WaitExit(std::chrono::seconds(2))) {
            ::kill(-driver_->Pid(), SIGKILL);
        }
        driver_.reset();
    }
    // The profile goes only after the processes have been ended, as they could still write to it.
    // The error_code overload reports failure without throwing.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

json Browser::Call(const std::string& method, const std::string& path, const json& body) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        throw std::runtime_error("curl_easy_init failed");
    }
    const std::string url = address_ + path;
    // A null body is sent as nothing, while an empty object becomes "{}".
    const std::string request = body.is_null() ? "" : body.dump();
    std::string response;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The asterisk turns off proxies for all hosts, including one set in the environment, so
    // loopback requests go straight to chromedriver.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (method == "POST") {
        // libcurl keeps only the pointer, so request must live until the transfer is over.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The headers and handle are already freed here, so throwing leaks neither.
    if (result != CURLE_OK) {
        throw std::runtime_error(method + " " + path + ": " + curl_easy_strerror(result));
    }
    // With exceptions off, malformed text yields a discarded value, so the error below can quote
    // the raw response.
    json answer = json::parse(response, nullptr, false);
    if (answer.is_discarded() || !answer.contains("value")) {
        throw std::runtime_error(method + " " + path + ": " + response);
    }
    json value = answer["value"];
    // The HTTP status is not consulted: a WebDriver failure is recognised by the "error" member
    // inside "value".
    if (value.is_object() && value.contains("error")) {
        throw std::runtime_error(method + " " + path + ": " + value.value("error", "") + ": " +
                                 value.value("message", ""));
    }
    return value;
}

void Browser::RunBeforeEachPage(const std::string& script) {
    Call("POST", "/session/" + session_ + "/goog/cdp/execute",
         {{"cmd", "Page.addScriptToEvaluateOnNewDocument"}, {"params", {{"source", script}}}});
}

void Browser::Open(const std::string& url) {
    Call("POST", "/session/" + session_ + "/url", {{"url", url}});
}

// The script needs a return statement to hand back a result; without one the answer is null. The
// arguments must be a JSON array.
json Browser::Run(const std::string& script, const json& arguments) {
    return Call("POST", "/session/" + session_ + "/execute/sync",
                {{"script", script}, {"args", arguments}});
}

std::string Browser::Element(const std::string& selector) {
    json found = Call("POST", "/session/" + session_ + "/element",
                      {{"using", "css selector"}, {"value", selector}});
    // A selector without a match normally throws inside Call already, as WebDriver answers with an
    // error; this catches an answer of another shape.
    if (!found.contains(kElementKey)) {
        throw std::runtime_error("no element " + selector + ": " + found.dump());
    }
    return found[kElementKey].get<std::string>();
}

// Polls about every 50 ms, and any runtime_error from Call or Element counts as not ready. A
// single slow request can outlast the timeout, since Call allows each one 120 seconds.
bool Browser::WaitUntilInteractable(const std::string& selector,
                                    std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        try {
            const std::string element = "/session/" + session_ + "/element/" + Element(selector);
            if (Call("GET", element + "/displayed").get<bool>() &&
                Call("GET", element + "/enabled").get<bool>()) {
                return true;
            }
        } catch (const std::runtime_error&) {
            // Not there yet, or replaced while it was asked about.
        }
        // Checked after the attempt, so even a zero timeout asks once.
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        ::usleep(50'000);
    }
}

// Element throws at once if nothing matches, so wait with WaitUntilInteractable first when the
// element may appear late.
void Browser::Type(const std::string& selector, const std::string& text) {
    Call("POST", "/session/" + session_ + "/element/" + Element(selector) + "/value",
         {{"text", text}});
}

void Browser::Click(const std::string& selector) {
    // WebDriver expects a JSON object in every POST, so an empty one is passed instead of the
    // default null.
    Call("POST", "/session/" + session_ + "/element/" + Element(selector) + "/click",
         json::object());
}

// The four actions run in order within one key source, so the modifier is down around the whole
// press of key and nothing stays held afterwards.
void Browser::Chord(const std::string& modifier, const std::string& key) {
    json keys = {{"type", "key"},
                 {"id", "keyboard"},
                 {"actions",
                  {{{"type", "keyDown"}, {"value", modifier}},
                   {{"type", "keyDown"}, {"value", key}},
                   {{"type", "keyUp"}, {"value", key}},
                   {{"type", "keyUp"}, {"value", modifier}}}}};
    // The inner braces make a one-element array, because the request takes a list of input
    // sources.
    Call("POST", "/session/" + session_ + "/actions", {{"actions", {keys}}});
}

// The move comes first so that press and release land on the point. Coordinates count from the
// viewport's top left corner, and a point outside the viewport is answered with an error, which
// Call throws.
void Browser::ClickAt(int x, int y) {
    json pointer = {{"type", "pointer"},
                    {"id", "mouse"},
                    {"parameters", {{"pointerType", "mouse"}}},
                    {"actions",
                     {{{"type", "pointerMove"}, {"origin", "viewport"}, {"x", x}, {"y", y}},
                      {{"type", "pointerDown"}, {"button", 0}},
                      {{"type", "pointerUp"}, {"button", 0}}}}};
    Call("POST", "/session/" + session_ + "/actions", {{"actions", {pointer}}});
}

} // namespace e2e
