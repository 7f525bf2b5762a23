/*
 * Runs a loopback HTTP server for tests on its own thread. The constructor binds a listening
 * socket and starts Serve, which accepts one client at a time; Handle reads the request with
 * ReadRequest, records it, and picks the scripted answer under FLock. It then writes the head and
 * the body in pieces. The test thread sets answers with Answer and reads requests with Requests,
 * both under the same lock, so answers should be set before the request that needs them arrives.
 * The destructor sets FStopping and shuts the socket down, which ends both the accept loop and any
 * pause.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the network tests: scripted
// answers by path, one connection at a time, "Connection: close" on every
// answer. Requests are recorded (method, path, headers, body) for the tests
// to inspect. The port is chosen by the system.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Tests fill answers with designated initializers and leave the rest at
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct TTestAnswer {
    // Goes into the status line with the fixed reason "Scripted", whatever the number.
    int Status = 200;
    std::string Body;
    // Extra header lines ("Name: value").
    std::vector<std::string> Headers;
    // Ignored when Chunked is set; when false and not chunked, the body has no length and ends
    // only when the connection closes.
    bool SendLength = true;
    bool Chunked = false;
    // The body goes out in pieces of this size with a pause between them.
    size_t PieceSize = 0;
    // Taken after every piece, the last one included, so a pause still comes after the body is
    // done.
    int PauseMs = 0;
    // A pause after the headers, before any body byte.
    int HangMs = 0;
};

struct TTestRequest {
    std::string Method;
    std::string Path;
    std::map<std::string, std::string> Headers; // names in lower case
    std::string Body;
};

class TTestHttpServer {
public:
    // The port is left at 0 so bind takes a free one, and getsockname reads it back into FPort.
    TTestHttpServer() {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FSocket, 16);
        socklen_t size = sizeof address;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    // FStopping is set before shutdown: the shutdown makes a blocked accept fail, and the loop
    // must then see the flag rather than go back to accept.
    ~TTestHttpServer() {
        FStopping = true;
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        FThread.join();
    }
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    [[nodiscard]] std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }
    // Replaces any earlier answer for the same path; the key is matched exactly against the
    // request target, query string included.
    void Answer(const std::string& path, TTestAnswer answer) {
        std::lock_guard guard(FLock);
        FAnswers[path] = std::move(answer);
    }
    // Answers a copy, so the test can look at it while the server thread keeps appending.
    [[nodiscard]] std::vector<TTestRequest> Requests() {
        std::lock_guard guard(FLock);
        return FRequests;
    }
    // Bytes of body sent in all (for "the slow body was cut short" checks).
    [[nodiscard]] size_t BodyBytesSent() const { return FBodyBytes.load(); }

private:
    void Serve() {
        while (!FStopping) {
            // After the destructor's shutdown, accept fails, and the continue returns to the
            // FStopping check.
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0)
                continue;
            Handle(client);
            ::close(client);
        }
    }

    static std::string Lower(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    bool ReadRequest(int client, TTestRequest& request) {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        // Reads until the blank line; any bytes after it that came in the same recv are the start
        // of the body.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            data.append(buffer, static_cast<size_t>(got));
        }
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t space1 = first.find(' ');
        const size_t space2 = first.find(' ', space1 + 1);
        request.Method = first.substr(0, space1);
        // For "GET /a?b HTTP/1.1", space1 is 3 and space2 is 8, so the path is the 4 characters
        // from index 4: "/a?b".
        request.Path = first.substr(space1 + 1, space2 - space1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(pos, end - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t valueStart = colon + 1;
                while (valueStart < line.size() && line[valueStart] == ' ')
                    ++valueStart;
                // Names are lowered and the last of any duplicate wins; only leading spaces are
                // trimmed from the value.
                request.Headers[Lower(line.substr(0, colon))] = line.substr(valueStart);
            }
            pos = end + 2;
        }
        request.Body = data.substr(headerEnd + 4);
        const auto length = request.Headers.find("content-length");
        // Without Content-Length, the body is only what arrived with the head; chunked request
        // bodies are not decoded.
        const size_t wanted = length == request.Headers.end() ? 0 : std::stoul(length->second);
        while (request.Body.size() < wanted) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            request.Body.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    bool Send(int client, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Sleeps in small steps so that stopping the server is never held up.
    void Pause(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!FStopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void Handle(int client) {
        TTestRequest request;
        if (!ReadRequest(client, request))
            return;
        TTestAnswer answer;
        {
            std::lock_guard guard(FLock);
            FRequests.push_back(request);
            const auto found = FAnswers.find(request.Path);
            // Unknown paths get a 404 with "not found" but are still recorded.
            if (found == FAnswers.end()) {
                answer.Status = 404;
                answer.Body = "not found";
            } else {
                answer = found->second;
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.Status) + " Scripted\r\n";
        for (const std::string& line : answer.Headers)
            head += line + "\r\n";
        if (answer.Chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (answer.SendLength)
            head += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!Send(client, head))
            return;
        // HEAD gets the head only, including the Content-Length of the body it would have had.
        if (request.Method == "HEAD")
            return;
        if (answer.HangMs > 0)
            Pause(answer.HangMs);
        // A PieceSize of 0 makes one piece larger than the body, so the loop runs once; a 10-byte
        // body with PieceSize 4 goes out as 4, 4 and 2 bytes.
        const size_t piece = answer.PieceSize ? answer.PieceSize : answer.Body.size() + 1;
        for (size_t pos = 0; pos < answer.Body.size() && !FStopping; pos += piece) {
            const std::string part = answer.Body.substr(pos, piece);
            std::string wire = part;
            if (answer.Chunked) {
                char size[32];
                // The chunk size is in hex: a 10-byte piece is announced as "a\r\n".
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                wire = size + part + "\r\n";
            }
            if (!Send(client, wire))
                return;
            // Only bytes whose send succeeded are counted, and the chunk framing is never counted.
            FBodyBytes += part.size();
            if (answer.PauseMs > 0)
                Pause(answer.PauseMs);
        }
        // The zero-size chunk ends a chunked body; it is skipped when a piece failed to send,
        // since Handle has already returned.
        if (answer.Chunked)
            Send(client, "0\r\n\r\n");
    }

    int FSocket = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<size_t> FBodyBytes{0};
    std::mutex FLock;
    std::map<std::string, TTestAnswer> FAnswers;
    std::vector<TTestRequest> FRequests;
    std::thread FThread;
};
