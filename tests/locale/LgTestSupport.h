#pragma once
// Helpers of the language engine tests: word streams made from plain texts,
// and a stream that cannot be read.

#include "Platform.MemoryStreams.h"
#include "XCore.Utils.Strings.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One word-stream line: the identifier as eight upper-case hexadecimal
// digits, '=', the text encoded at radix 36, CR LF.
inline std::string WordLine(uint32_t id, const std::string& text) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", id);
    return std::string(name) + "=" + EncodeRadix(text, 36) + "\r\n";
}

// A word stream with the UTF-8 byte order mark, positioned at 0.
inline TBytesStream Utf8Words(const std::string& lines) {
    return TBytesStream("\xEF\xBB\xBF" + lines);
}

// A stream that claims to hold bytes but delivers none: every read fails.
class TUnreadableStream : public TStream {
public:
    [[nodiscard]] int64_t GetSize() override { return 64; }
    void SetSize(int64_t) override {}
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        (void)origin;
        return offset < 0 ? 0 : offset;
    }
    [[nodiscard]] int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
};
