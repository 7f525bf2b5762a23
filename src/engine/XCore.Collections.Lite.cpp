/*
 * Out-of-line raisers for the light containers: each throws one framework exception with a fixed
 * message and never returns.
 */
#include "XCore.Collections.Lite.h"

void RaiseArgumentOutOfRange() {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
}

void RaiseOutOfMemory() {
    throw EOutOfMemory("Out of memory");
}

void RaiseNoComparer() {
    throw EInvalidOperation("No comparer for this item type");
}
