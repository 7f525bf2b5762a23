// The help and licence viewer's RTF reader.
#include "FuzzSupport.h"
#include "Platform.RichText.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>

// The one application is created with the offscreen platform set beforehand, so no display is
// needed; the static pointer is never deleted and so lives through every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* const application = new QGuiApplication(*argc, *argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument document;
    // Each input is read into a fresh document, and the detector then runs on the same bytes.
    ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size), document);
    (void)IsRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
