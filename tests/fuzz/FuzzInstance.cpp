// The single-instance channel's frames, as another local process may send
// them over the per-user socket.
#include "FuzzSupport.h"
#include "Platform.Instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto message =
        DecodeInstanceMessage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (message)
        (void)EncodeInstanceMessage(*message);
    return 0;
}
