#pragma once
// A shred list on a real list view and two real progress bars, with the
// window's sinks recorded and the confirmation answered for the user.

#include "Platform.Methods.h"
#include "Shred.Classes.h"
#include "Shred.Ini.h"
#include "TestSupport.h"
#include "XForms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers the message dialog service with a fixed result and keeps what it
// was asked.
class TShredAnswer : public TObject {
public:
    int32_t Answer(const TXMessageDialogArgs& args) {
        Asked.push_back(args);
        if (OnAsked)
            OnAsked();
        return Result;
    }
    int32_t Result = 6;
    std::vector<TXMessageDialogArgs> Asked;
    std::function<void()> OnAsked;
};

// What the log received: a copy of each entry, as the log keeps one.
struct TLogged {
    std::string FileName;
    bool Folder = false;
    uint8_t Status = 0;
    TDateTime ShredTimeStamp = 0;
    std::string StatusText;
};

class ShredListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Expectations must not depend on whether this machine's disk is
        // solid-state; the tests that care declare it.
        SetSolidStateOverride(false);
        TXShredList::SetUpFilesView(View);
        (void)SetMessageDialogHandler(MethodOf<&TShredAnswer::Answer>(&Answer));
        ShredIni()->SetShredLevel(0);
        TXShredListLinks links;
        links.FilesView = &View;
        links.ProgressBar = &Bar;
        links.MiniProgressBar = &MiniBar;
        links.Settings = ShredIni();
        links.SetStatusText = [this](const std::string& text) { StatusTexts.push_back(text); };
        links.UpdateBinImage = [this](int rows) { BinRows.push_back(rows); };
        links.AddLogEntry = [this](TXShredStatusObject& entry) {
            Log.push_back({entry.FileName(), entry.Folder(), entry.Status(), entry.ShredTimeStamp(),
                           entry.StatusText()});
        };
        List = std::make_unique<TXShredList>(links);
    }
    void TearDown() override {
        List.reset();
        RestoreMessageDialogHandler();
        SetSolidStateOverride(std::nullopt);
        SetBeneathWalk(TBeneathWalk::Auto);
    }

    // The rows' full paths (FileName), in list order.
    [[nodiscard]] std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < List->Count(); ++i)
            names.push_back(List->Entry(i)->FileName());
        return names;
    }
    [[nodiscard]] std::vector<std::string> LoggedNames() const {
        std::vector<std::string> names;
        for (const TLogged& entry : Log)
            names.push_back(entry.FileName);
        return names;
    }
    [[nodiscard]] std::string StatusText(int row) const {
        return View.Item(row)->Text(ShredColumnStatus);
    }
    // A folder under the temporary folder (created), without a trailing '/'.
    [[nodiscard]] std::string MakeFolder(const std::string& name) const {
        const std::string path = Dir.File(name);
        std::filesystem::create_directories(path);
        return path;
    }

    TTempDir Dir;
    TXListView View;
    TXProgressBar Bar;
    TXProgressBar MiniBar;
    TShredAnswer Answer;
    std::vector<std::string> StatusTexts;
    std::vector<int> BinRows;
    std::vector<TLogged> Log;
    std::unique_ptr<TXShredList> List;
};
