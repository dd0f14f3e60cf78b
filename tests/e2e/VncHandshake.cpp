/*
 * Plays the client's side of an RFB 3.8 handshake with a VNC server on the loopback address, until
 * the server tells its screen size. VncHandshake sends and reads the messages through one
 * Connection in the order the protocol fixes, so no step can be moved or left out. A step that
 * fails returns early with the reason in `refusal`, and only a run to the end sets `admitted` and
 * the size. Failing to connect throws instead.
 */
#include "VncHandshake.h"

#include <nettle/des.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace e2e {

namespace {

class Connection {
public:
    explicit Connection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
        }
        // Ten seconds for each single wait, not for the whole exchange. Set before connecting,
        // because on Linux the send limit bounds connect as well.
        timeval timeout{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // Taken before close, which may change errno. The socket is closed by hand because a
            // constructor that throws never runs its destructor.
            const std::string error = std::strerror(errno);
            ::close(fd_);
            throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " +
                                     error);
        }
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False if the server closed the connection or did not answer in time.
    bool Read(void* data, std::size_t size) {
        auto* bytes = static_cast<unsigned char*>(data);
        // TCP may deliver a message in pieces: if 16 bytes are wanted and 10 come, the next round
        // asks for the other 6. Bytes already stored stay in `data` on failure.
        while (size > 0) {
            ssize_t got = ::recv(fd_, bytes, size, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            bytes += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }
    bool ReadU32(std::uint32_t& value) {
        unsigned char b[4];
        if (!Read(b, 4)) {
            return false;
        }
        value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                (std::uint32_t{b[2]} << 8) | b[3];
        return true;
    }
    std::string ReadText(std::uint32_t length) {
        // The server names the length, so it is capped before memory is set aside. The rest of a
        // longer text stays unread, which is why callers read nothing after it.
        std::string text(std::min<std::uint32_t>(length, 4096), '\0');
        return Read(text.data(), text.size()) ? text : "";
    }
    bool Write(const void* data, std::size_t size) {
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // would end the test. A partial send counts as failure.
        return ::send(fd_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }

private:
    int fd_ = -1;
};

// The answer to a password challenge: the challenge encrypted with DES under
// the password, each of whose bytes has its bits in reverse order (a quirk
// of the protocol).
void AnswerChallenge(const std::string& password, const unsigned char challenge[16],
                     unsigned char answer[16]) {
    // Only the first eight bytes of the password count; a shorter one is filled up with zeros.
    std::uint8_t key[8] = {};
    for (std::size_t i = 0; i < 8 && i < password.size(); ++i) {
        std::uint8_t byte = static_cast<std::uint8_t>(password[i]);
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 0 goes to bit 7, bit 1 to bit 6 and so on: 'a' is 0x61, 01100001, and becomes
            // 10000110, 0x86.
            reversed = static_cast<std::uint8_t>(reversed | (((byte >> bit) & 1u) << (7 - bit)));
        }
        key[i] = reversed;
    }
    des_ctx des;
    des_set_key(&des, key);
    // Sixteen bytes are two DES blocks, each encrypted separately with the same key.
    des_encrypt(&des, 16, answer, challenge);
}

} // namespace

VncAnswer VncHandshake(int port, int securityType, const std::string& password) {
    Connection server(port);
    VncAnswer answer;
    char version[12];
    if (!server.Read(version, sizeof version) || std::string(version, 4) != "RFB " ||
        !server.Write("RFB 003.008\n", 12)) {
        answer.refusal = "no RFB greeting";
        return answer;
    }
    std::uint8_t count = 0;
    if (!server.Read(&count, 1)) {
        answer.refusal = "closed before offering security types";
        return answer;
    }
    if (count == 0) {
        std::uint32_t length = 0;
        answer.refusal = server.ReadU32(length) ? server.ReadText(length) : "no security types";
        return answer;
    }
    std::vector<std::uint8_t> types(count);
    if (!server.Read(types.data(), types.size())) {
        answer.refusal = "closed while offering security types";
        return answer;
    }
    answer.securityTypes.assign(types.begin(), types.end());

    // Not compared with the types offered, so a caller can ask for one that is not on the list and
    // see what the server does.
    const auto chosen = static_cast<std::uint8_t>(securityType);
    if (!server.Write(&chosen, 1)) {
        answer.refusal = "closed when the type was chosen";
        return answer;
    }
    if (securityType == kVncPassword) {
        unsigned char challenge[16];
        unsigned char response[16];
        if (!server.Read(challenge, sizeof challenge)) {
            answer.refusal = "no password challenge";
            return answer;
        }
        AnswerChallenge(password, challenge, response);
        if (!server.Write(response, sizeof response)) {
            answer.refusal = "closed before the password was given";
            return answer;
        }
    }
    // RFB 3.8 sends this result for every security type, even without authentication; 0 means
    // admitted, and otherwise a reason follows.
    std::uint32_t result = 1;
    if (!server.ReadU32(result)) {
        answer.refusal = "closed without a security result";
        return answer;
    }
    if (result != 0) {
        std::uint32_t length = 0;
        answer.refusal = server.ReadU32(length) ? server.ReadText(length) : "refused";
        if (answer.refusal.empty()) {
            answer.refusal = "refused";
        }
        return answer;
    }
    // Admitted: ClientInit (share the desktop), then ServerInit's size.
    const std::uint8_t shared = 1;
    // Width, then height, each with its high byte first: 5, 0, 4, 0 is 1280 by 1024. The rest of
    // ServerInit is left unread.
    unsigned char size[4];
    if (!server.Write(&shared, 1) || !server.Read(size, sizeof size)) {
        answer.refusal = "closed before describing its screen";
        return answer;
    }
    answer.admitted = true;
    answer.width = (size[0] << 8) | size[1];
    answer.height = (size[2] << 8) | size[3];
    return answer;
}

} // namespace e2e
