/*
 * Runs each unit's Initialize group by group in listed order and records it in FStarted once that
 * call returns. The destructor, or an Initialize that throws, finalises the recorded units newest
 * first.
 */
#include "Platform.Units.h"

TUnitSequence::TUnitSequence(std::initializer_list<std::vector<TUnit>> groups) {
    try {
        for (const auto& group : groups)
            for (const TUnit& unit : group) {
                if (unit.Initialize)
                    unit.Initialize();
                // A unit whose Initialize throws is never recorded, so its Finalize is not called.
                FStarted.push_back(unit);
            }
    } catch (...) {
        FinalizeStarted();
        throw;
    }
}

TUnitSequence::~TUnitSequence() { FinalizeStarted(); }

void TUnitSequence::FinalizeStarted() noexcept {
    while (!FStarted.empty()) {
        const TUnit unit = FStarted.back();
        FStarted.pop_back();
        if (unit.Finalize)
            unit.Finalize();
    }
}
