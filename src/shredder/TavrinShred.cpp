// tavrin-shred: the command-line shredder. Starts the process-wide units the
// overwrite needs (the null progress, the random source) and runs the command.
#include "Shred.Cli.h"
#include "XCore.Math.Random.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        const TUnitSequence units{{XCoreEngineWorkerUnit, XCoreMathRandomUnit}};
        const TShredStopSignals stopSignals;
        return RunShredCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "tavrin-shred: " << e.what() << "\n";
        return 1;
    }
}
