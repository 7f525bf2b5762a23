#pragma once
// The start-up sequence of process-wide objects.
//
// Each unit that owns process-wide state (the random source, the error table,
// later the application core, the language engine, ...) publishes a TUnit
// with an Initialize and a Finalize function. The program lists its units in
// one fixed order and hands them to a TUnitSequence: the constructor runs
// every Initialize in that order, the destructor every Finalize in reverse.
// Nothing is created by static initialisation, so there is no order to get
// wrong between translation units, and tests run the same sequence.
//
// If an Initialize throws, the units already started are finalised in
// reverse and the exception continues: a half-started process never leaks.

#include <initializer_list>
#include <vector>

struct TUnit {
    const char* Name;
    void (*Initialize)();
    void (*Finalize)();
};

class TUnitSequence {
public:
    explicit TUnitSequence(std::initializer_list<std::vector<TUnit>> groups);
    TUnitSequence(const TUnitSequence&) = delete;
    TUnitSequence& operator=(const TUnitSequence&) = delete;
    ~TUnitSequence();

private:
    void FinalizeStarted() noexcept;
    std::vector<TUnit> FStarted;
};
