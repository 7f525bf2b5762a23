// Re-localization: registering localizers, suspending and resuming, the
// broadcast and what stops it, and the process's engine broadcasting after a
// load or an assignment.
#include "LgTestSupport.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The order in which localizers ran.
std::vector<std::string> GRuns;

// A component with a Localize method, as forms and frames have.
class TLocalizedThing : public TObject {
public:
    explicit TLocalizedThing(std::string name, bool raises = false)
        : Name(std::move(name)), Raises(raises) {}
    void Localize() {
        GRuns.push_back(Name);
        if (Raises)
            throw std::runtime_error("cannot localize " + Name);
    }
    [[nodiscard]] TXAnyProcedure Localizer() { return MethodOf<&TLocalizedThing::Localize>(this); }

    std::string Name;
    bool Raises;
};

void PlainLocalizer(TObject*) {
    GRuns.push_back("plain");
}

// Starts every case with nothing registered and re-localization on, and
// leaves the process's list that way, and the engine with its built-in
// texts.
class LgLocalizers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Lg(), nullptr);
        ASSERT_EQ(LocalizerCount(), 0);
        GRuns.clear();
    }
    void TearDown() override {
        for (auto& thing : Things)
            UnregisterLocalizer(thing->Localizer());
        UnregisterLocalizer(&PlainLocalizer, nullptr);
        EndLanguageChange(false);
        EXPECT_EQ(LocalizerCount(), 0);
        // The process's engine gets its built-in English texts back, as it
        // had them at start-up: cases here load other words into it.
        XNimbraLgYDataUnit.Initialize();
    }
    TLocalizedThing* Make(const std::string& name, bool raises = false) {
        Things.push_back(std::make_unique<TLocalizedThing>(name, raises));
        return Things.back().get();
    }

    std::vector<std::unique_ptr<TLocalizedThing>> Things;
};

TEST_F(LgLocalizers, RegisteringRunsTheLocalizerAtOnce) {
    TLocalizedThing* frame = Make("frame");
    RegisterLocalizer(frame->Localizer());
    RegisterLocalizer(&PlainLocalizer, nullptr);
    EXPECT_EQ(GRuns, (std::vector<std::string>{"frame", "plain"}));
    EXPECT_EQ(LocalizerCount(), 2);
}

TEST_F(LgLocalizers, TheSameProcedureAndObjectAreListedOnce) {
    TLocalizedThing* frame = Make("frame");
    RegisterLocalizer(frame->Localizer());
    RegisterLocalizer(frame->Localizer());
    EXPECT_EQ(LocalizerCount(), 1);
    // The same method of another object is another entry.
    RegisterLocalizer(Make("other")->Localizer());
    EXPECT_EQ(LocalizerCount(), 2);
    GRuns.clear();
    BroadcastLanguageChange();
    EXPECT_EQ(GRuns, (std::vector<std::string>{"frame", "other"}));
}

TEST_F(LgLocalizers, WhileSuspendedNothingRunsAndEndWithoutBroadcastRunsNothing) {
    BeginLanguageChange();
    EXPECT_TRUE(IsLanguageChangeSuspended());
    RegisterLocalizer(Make("frame")->Localizer());
    BroadcastLanguageChange();
    EXPECT_EQ(LocalizerCount(), 1);
    EXPECT_TRUE(GRuns.empty());
    EndLanguageChange(false);
    EXPECT_FALSE(IsLanguageChangeSuspended());
    EXPECT_TRUE(GRuns.empty());
}

TEST_F(LgLocalizers, EndWithBroadcastRunsEveryLocalizerInOrder) {
    BeginLanguageChange();
    RegisterLocalizer(Make("first")->Localizer());
    RegisterLocalizer(&PlainLocalizer, nullptr);
    RegisterLocalizer(Make("last")->Localizer());
    EndLanguageChange(true);
    EXPECT_EQ(GRuns, (std::vector<std::string>{"first", "plain", "last"}));
}

TEST_F(LgLocalizers, UnregisteredLocalizersNoLongerRun) {
    TLocalizedThing* frame = Make("frame");
    RegisterLocalizer(frame->Localizer());
    UnregisterLocalizer(frame->Localizer());
    UnregisterLocalizer(frame->Localizer()); // not listed: nothing
    GRuns.clear();
    BroadcastLanguageChange();
    EXPECT_TRUE(GRuns.empty());
    EXPECT_EQ(LocalizerCount(), 0);
}

TEST_F(LgLocalizers, TheFirstLocalizerThatRaisesEndsTheBroadcast) {
    BeginLanguageChange();
    RegisterLocalizer(Make("first")->Localizer());
    RegisterLocalizer(Make("broken", true)->Localizer());
    RegisterLocalizer(Make("third")->Localizer());
    EXPECT_NO_THROW(EndLanguageChange(true));
    EXPECT_EQ(GRuns, (std::vector<std::string>{"first", "broken"}));
    // The list itself is untouched: the next broadcast tries again.
    EXPECT_EQ(LocalizerCount(), 3);
}

TEST_F(LgLocalizers, ALocalizerRegisteredDuringABroadcastWaitsForTheNext) {
    static TLocalizedThing* late = nullptr;
    late = Make("late");
    struct TRegistrar {
        static void Run(TObject*) {
            GRuns.push_back("registrar");
            RegisterLocalizer(late->Localizer());
        }
    };
    BeginLanguageChange();
    RegisterLocalizer(&TRegistrar::Run, nullptr);
    EndLanguageChange(true);
    // Registering ran "late" once, at once; the broadcast did not run it again.
    EXPECT_EQ(GRuns, (std::vector<std::string>{"registrar", "late"}));
    UnregisterLocalizer(&TRegistrar::Run, nullptr);
}

// --- The process's engine broadcasts ---------------------------------------------------

TEST_F(LgLocalizers, LoadingWordsIntoTheEngineBroadcasts) {
    RegisterLocalizer(Make("frame")->Localizer());
    GRuns.clear();
    TBytesStream words = Utf8Words(WordLine(0x80000001u, "Ja"));
    Lg()->LoadWords(words, true);
    EXPECT_EQ(GRuns, (std::vector<std::string>{"frame"}));
    EXPECT_EQ(GetText(0x80000001u), "Ja");

    // Not with BroadcastOnLoad off, and never from an engine of one's own.
    GRuns.clear();
    Lg()->SetBroadcastOnLoad(false);
    Lg()->ReplaceWords(words, true);
    std::unique_ptr<TXLg> own(XCreate<TXLg>());
    own->LoadWords(words, true);
    Lg()->SetBroadcastOnLoad(true);
    EXPECT_TRUE(GRuns.empty());
}

TEST_F(LgLocalizers, AssigningToTheEngineBroadcasts) {
    std::unique_ptr<TXLg> german(XCreate<TXLg>());
    TBytesStream words = Utf8Words(WordLine(1, "1031"));
    german->LoadWords(words, true);
    RegisterLocalizer(Make("frame")->Localizer());
    GRuns.clear();
    Lg()->Assign(german.get());
    EXPECT_EQ(GRuns, (std::vector<std::string>{"frame"}));
    EXPECT_EQ(GetLanguageCode(), "0407");
    // Assigning the engine to another object tells nobody.
    GRuns.clear();
    german->Assign(Lg());
    EXPECT_TRUE(GRuns.empty());
}

TEST_F(LgLocalizers, ALanguageProjectLoadBroadcastsOnceAtTheEnd) {
    RegisterLocalizer(Make("frame")->Localizer());
    GRuns.clear();
    // The wizard's steps: begin, clear, load, end with broadcast.
    BeginLanguageChange();
    Lg()->Clear();
    TBytesStream words = Utf8Words(WordLine(1, "1031"));
    Lg()->LoadWords(words, true);
    EXPECT_TRUE(GRuns.empty());
    EndLanguageChange(true);
    EXPECT_EQ(GRuns, (std::vector<std::string>{"frame"}));
    EXPECT_EQ(GetLanguageID(), 1031);
}

} // namespace
