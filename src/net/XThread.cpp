#include "XThread.h"

#include "XCore.Errors.h"

TXThread::~TXThread() {
    // The record goes only once the thread is over: the base's destructor
    // would wait for it, which is too late for a record removed here.
    if (Started() && !Finished()) {
        Terminate();
        WaitFor();
    }
    if (ThreadID() != 0)
        RemoveThreadRecord(ThreadID());
}
