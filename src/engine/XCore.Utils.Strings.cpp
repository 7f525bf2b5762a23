#include "XCore.Utils.Strings.h"

#include "Platform.Format.h"

std::string FormatByteSize(int64_t bytes) {
    const auto b = static_cast<double>(bytes);
    const char* format;
    double value;
    if (b < 1024) {
        format = "%0.0f bytes";
        value = b;
    } else if (b < 1048576) {
        format = "%0.2f KB";
        value = b / 1024;
    } else if (b >= 1073741824) {
        format = "%0.2f GB";
        value = b / 1073741824;
    } else {
        format = "%0.2f MB";
        value = b / 1048576;
    }
    try {
        return FormatFloatLocale(format, value);
    } catch (...) {
        return format;
    }
}
