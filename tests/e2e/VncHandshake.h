// The opening of a VNC (RFB 3.8) session as a client makes it, far enough to
// see whether a server lets the client in and how.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct VncAnswer {
    std::vector<int> securityTypes; // what the server offered: 1 none, 2 a password, ...
    bool admitted = false;          // the server took the client in
    int width = 0;                  // its screen, once admitted
    int height = 0;
    std::string refusal; // the server's reason, or what went wrong, when not admitted
};

constexpr int kVncNoAuthentication = 1;
constexpr int kVncPassword = 2;

// Connects to 127.0.0.1:port, asks for `securityType` whatever the server
// offers, answers a password challenge with `password` (its first 8
// characters), and reads the server's screen size if it is let in. Throws
// std::runtime_error when nothing listens there.
VncAnswer VncHandshake(int port, int securityType, const std::string& password = "");

} // namespace e2e
