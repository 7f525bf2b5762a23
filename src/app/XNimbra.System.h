#pragma once
// System folders, path macros and opening things with the desktop.
//
// TXTVSystem resolves the user's and the system's folders once, in its
// Initialize, and offers them as path macros ("<appdata>", "<tmp>", ...).
// Every folder value ends with '/' unless it is empty (a folder that could
// not be resolved; expanding its macro then simply removes the macro).
// Values never change afterwards: later changes of the environment are not
// seen. Main thread only.
//
// Path macros: ExpandPath passes a text through every registered expander in
// registration order (the system object registers first, the application
// object after it), then applies the built-in transformations <now>, <low>,
// <up>, <short> and <reg>. Macros are case-sensitive; words in angle
// brackets that are no macro stay as they are.
//
// The system object is process-wide (XNimbraSystemUnit), together with a
// service manager of its own. It registers its expander in Initialize and
// removes it when destroyed.

#include "Platform.DateTime.h"
#include "Platform.Methods.h"
#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.Services.h"

#include <string>

// A text function that replaces some macros.
using TXPathExpander = TMethod<std::string(const std::string&)>;

// Adds an expander at the end of the registry; one already there stays
// where it is.
void RegisterExpander(const TXPathExpander& expander);
// Removes an expander; one that is not there is ignored.
void UnregisterExpander(const TXPathExpander& expander);

// Expands every macro of text, with <now> taken from the local clock.
[[nodiscard]] std::string ExpandPath(const std::string& text);
// The same with <now> taken from now (a local date-time).
[[nodiscard]] std::string ExpandPath(const std::string& text, TDateTime now);

class TXTVSystem : public TXInitializableObject {
    X_CLASS(TXTVSystem, TXInitializableObject)
public:
    ~TXTVSystem() override;
    // Resolves every folder and registers the expander.
    void Initialize() override;

    // The system object's expander: replaces "<win>", "<sys>", "<tmp>",
    // "<pf>", "<wpf>", "<home>", "<desk>", "<appdata>", "<mydoc>",
    // "<mymusic>", "<mypictures>", "<com>", "<user>", in that order, every
    // occurrence, by the matching field.
    [[nodiscard]] std::string ExpandMacros(const std::string& text);

    // Asks the desktop to open target. verb empty or "open" is the only verb
    // there is; any other fails. With parameters, an executable target is
    // started directly with them (split like a command line) in directory;
    // anything else goes to the desktop's opener, which takes no
    // parameters. A target in double quotes (inner quotes doubled) is
    // unquoted first. True when the program was started.
    [[nodiscard]] bool ShellOpen(const std::string& verb, const std::string& target,
                                 const std::string& directory, const std::string& parameters) const;
    // ShellOpen with no verb, parameters or folder: files and web addresses.
    [[nodiscard]] bool OpenDocument(const std::string& target) const;
    // Opens a new mail message: "mailto:" is put in front of address unless
    // the text already contains it.
    [[nodiscard]] bool OpenMail(const std::string& address) const;

    [[nodiscard]] const std::string& WindowsFolder() const { return FWindowsFolder; }
    [[nodiscard]] const std::string& SystemFolder() const { return FSystemFolder; }
    [[nodiscard]] const std::string& TempFolder() const { return FTempFolder; }
    [[nodiscard]] const std::string& ProgramFilesFolder() const { return FProgramFilesFolder; }
    [[nodiscard]] const std::string& WowProgramFilesFolder() const {
        return FWowProgramFilesFolder;
    }
    [[nodiscard]] const std::string& HomeFolder() const { return FHomeFolder; }
    [[nodiscard]] const std::string& DesktopFolder() const { return FDesktopFolder; }
    [[nodiscard]] const std::string& AppDataFolder() const { return FAppDataFolder; }
    [[nodiscard]] const std::string& MyDocumentsFolder() const { return FMyDocumentsFolder; }
    [[nodiscard]] const std::string& MyMusicFolder() const { return FMyMusicFolder; }
    [[nodiscard]] const std::string& MyPicturesFolder() const { return FMyPicturesFolder; }
    [[nodiscard]] const std::string& ComputerName() const { return FComputerName; }
    [[nodiscard]] const std::string& UserName() const { return FUserName; }

private:
    std::string FWindowsFolder;
    std::string FSystemFolder;
    std::string FTempFolder;
    std::string FProgramFilesFolder;
    std::string FWowProgramFilesFolder; // there is no second program folder: always empty
    std::string FHomeFolder;
    std::string FDesktopFolder;
    std::string FAppDataFolder;
    std::string FMyDocumentsFolder;
    std::string FMyMusicFolder;
    std::string FMyPicturesFolder;
    std::string FComputerName;
    std::string FUserName;
};

// The process-wide system object and its service manager; nullptr outside
// the life of XNimbraSystemUnit.
[[nodiscard]] TXTVSystem* TVSystem();
[[nodiscard]] TXServiceManager* SystemServices();

// Creates the system object, then its service manager; frees them in
// reverse.
extern const TUnit XNimbraSystemUnit;
