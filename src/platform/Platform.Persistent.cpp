/*
 * Implements the two-sided copy: Assign hands the work to the source's AssignTo, and both
 * fallbacks end in one helper that throws EConvertError naming the two classes.
 */
#include "Platform.Persistent.h"

#include "Platform.Exceptions.h"

#include <string>

void TPersistent::Assign(TPersistent* source) {
    // AssignError does not return, so a null source never reaches the call below.
    if (source == nullptr)
        AssignError(nullptr);
    source->AssignTo(this);
}

namespace {

[[noreturn]] void RaiseAssignError(const TPersistent* source, const TPersistent* dest) {
    const std::string sourceName = source ? std::string(source->ClassName()) : "nil";
    const std::string destName = dest ? std::string(dest->ClassName()) : "nil";
    throw EConvertError("Cannot assign a " + sourceName + " to a " + destName);
}

} // namespace

void TPersistent::AssignTo(TPersistent* dest) {
    RaiseAssignError(this, dest);
}

void TPersistent::AssignError(const TPersistent* source) const {
    RaiseAssignError(source, this);
}
