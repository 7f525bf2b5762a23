#include "XCore.Utils.Files.h"

#include "Platform.Files.h"

bool ForceDeleteFile(const std::string& path) {
    if (!FileExists(path))
        return true;
    // The attribute only matters to the original platform's delete; clearing
    // it can fail (a target on a read-only mount) without deciding anything,
    // so the deletion is attempted either way and its outcome is the result.
    (void)FileSetReadOnly(path, false);
    return DeleteFile(path);
}
