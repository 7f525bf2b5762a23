// The test programs' entry: a Qt application object (offscreen), the
// framework's start-up sequence for the units the test binary names through
// TestUnits(), then GoogleTest.
#include "TestSupport.h"

#include <gtest/gtest.h>

#ifdef TAVRIN_TEST_GUI
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

namespace {

// Ends every test's scope object when the test ends, so what a test bound
// to it cannot outlive it.
class TTestScopeListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override { EndTestScope(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TAVRIN_TEST_GUI
    // Windows never need a display: CTest's test listing runs the program
    // without the tests' environment, so offscreen is the default here too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TTestApplication app(argc, argv);
    TUnitSequence units{TestUnits()};
    ::testing::UnitTest::GetInstance()->listeners().Append(new TTestScopeListener);
    return RUN_ALL_TESTS();
}
