/*
 * Releases the notification's aspect on destruction and drops the sender pointer, which it never
 * owned.
 */
#include "XCore.Engine.Notifications.h"

AXNotification::~AXNotification() {
    FSender = nullptr;
    FAspect.reset();
}
