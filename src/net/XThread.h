#pragma once
// TXThread: the framework's thread base. A framework thread keeps its errors
// in its own thread error record (it adds the record when it starts running);
// destroying the thread object removes that record, so no record outlives
// its thread.

#include "Platform.ThreadClass.h"

class TXThread : public TThread {
    X_CLASS(TXThread, TThread)
public:
    TXThread() = default;
    ~TXThread() override;
};
