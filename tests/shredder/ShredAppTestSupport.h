#pragma once
// The application around a shredder window under test: the framework's
// units (application object, core, locale, language engine with the
// built-in English texts, system folders, application object and
// parameters, wizard unit) on top of the application
// tests' environment (every user folder in a temporary home), the settings
// file name pointing into a temporary data folder, and on demand a started
// wizard that loads and saves the settings there.

#include "../app/AppTestSupport.h"
#include "Platform.Application.h"
#include "Platform.Units.h"
#include "Shred.Ini.h"
#include "TestSupport.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Locale.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TShredAppEnvironment : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit,
             XNimbraLgYDataUnit, XNimbraSystemUnit, XNimbraAppUnit, XNimbraAppParamsUnit,
             XAppWUnit}});
        SetDataRoot(Data.Path());
        // The settings object lives for the whole test program: each test
        // starts from its defaults.
        Ini().SetDefaults();
        Ini().SetFileName("<data>vuravuz.ini");
    }
    // Windows made by a derived fixture must be gone before this runs.
    void TearDown() override {
        Wizard.reset();
        Units.reset();
        TAppEnvironment::TearDown();
    }

    static TXShredIni& Ini() { return *ShredIni(); }
    [[nodiscard]] std::string SettingsFile() const { return Data.Path() + "vuravuz.ini"; }

    // Starts the wizard, which loads the settings file when there is one.
    void StartWizard() {
        Wizard = std::make_unique<TXAppWizard>();
        Wizard->AttachIni(&Ini());
        ASSERT_TRUE(Wizard->StartApp());
    }

    TTempDir Data;
    std::unique_ptr<TUnitSequence> Units;
    std::unique_ptr<TXAppWizard> Wizard;
};
