#pragma once
// The application object, the command-line parameters and the version
// service of a program of the framework.
//
// TXTVApp knows where the program lives (AppFolder, ExeName) and where its
// data is (DataFolder, set by the application wizard), offers the path
// macros "<exe>", "<exen>" and "<data>", keeps the program to one running
// copy per user and title (IsFirstInstance), and is the application's
// message hook: ProcessMessage sees every message meant for the application
// as a whole. Construction installs it as the platform application object's
// OnMessage (when that object exists) and lends ChainedMessage and
// ChainedCopyData to the message window (SetApplicationChain, unless an
// earlier application object already did); destruction takes both back.
// Messages from other programs arrive through the local message channel
// that IsFirstInstance opens and go through the platform's OnMessage (or
// straight here when nothing is installed there); the registered message
// "TVMActivateApplication" is handled here, everything else goes on to
// ChainedMessage (installed by the message window), copy-data blocks to
// ChainedCopyData (the message window's copy-data handling). The one
// exception is the request to end (the activation message with WPARAM 2):
// other programs address it to the message window, so while one is
// installed (ChainedWindowMessage) it goes to that window's procedure, whose
// OnTerminate ends the program; without one it is handled here.
//
// Ownership: the application object owns its instance lock and its channel
// and holds its window list without owning the windows. It registers its
// expander in Initialize and removes it when destroyed. Main thread only.
//
// One application object, its service manager (holding the version service)
// and the registered message number are process-wide (XNimbraAppUnit); the
// parameter list is process-wide by a unit of its own
// (XNimbraAppParamsUnit).

#include "Platform.Messages.h"
#include "Platform.Methods.h"
#include "Platform.Units.h"
#include "XCore.Classes.h"
#include "XCore.Services.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TInstanceLock;
class TInstanceChannel;
struct TInstanceMessage;

// What the activation message asks for, by its first parameter.
enum class TXAppActivation : uint8_t { Custom = 0, Open = 1, Terminate = 2 };

// A handler of application messages: the message and a "handled" flag that
// the handler sets when it took the message.
using TXMessageHandler = TMethod<void(TMsg&, bool&)>;
// A handler of copy-data blocks (sender, data type, data); answers whether
// it took the block.
using TXCopyDataHandler = TMethod<bool(uint64_t, uint64_t, const std::string&)>;

// The program's version from the build, as four numbers joined by ".";
// "0.0.0.0" when the build gave none.
[[nodiscard]] std::string ProgramVersionText();

class TXTVApp : public TXInitializableObject {
    X_CLASS(TXTVApp, TXInitializableObject)
public:
    TXTVApp();
    ~TXTVApp() override;
    // Registers the expander and sets ExeName, AppFolder and DataFolder.
    void Initialize() override;

    // Called after every change of the window list; empty here.
    virtual void WindowsChanged() {}
    // The program's version text (ProgramVersionText).
    [[nodiscard]] virtual std::string GetVersionText();

    // The single-instance check: true when this is the only running copy
    // under title for this user. False while the application is terminating,
    // when another copy (or this object, asked before) holds the title, and
    // when the lock cannot be made at all. On success the lock stays until
    // this object goes, and the message channel listens under the title (a
    // channel that cannot listen does not change the answer).
    [[nodiscard]] bool IsFirstInstance(const std::string& title);

    // The application object's expander: every "<exe>" becomes AppFolder,
    // then every "<exen>" ExeName, then every "<data>" DataFolder.
    [[nodiscard]] std::string ExpandMacros(const std::string& text);

    // The application message hook. The registered activation message is
    // always marked handled and acted on by its WPARAM (0 custom activation,
    // 1 open, 2 terminate, with LPARAM as 32-bit value; other values do
    // nothing); any other message goes to ChainedMessage when installed.
    void ProcessMessage(TMsg& message, bool& handled);

    // Windows opt in to the list while shown; adding one already listed or
    // removing one not listed changes nothing (and calls nothing).
    void AddWindow(TObject* window);
    void RemoveWindow(TObject* window);
    [[nodiscard]] const std::vector<TObject*>& Windows() const { return FWindows; }

    [[nodiscard]] const std::string& AppFolder() const { return FAppFolder; }
    [[nodiscard]] const std::string& ExeName() const { return FExeName; }
    [[nodiscard]] const std::string& DataFolder() const { return FDataFolder; }
    // Only the application wizard sets the data folder.
    void SetDataFolder(const std::string& folder) { FDataFolder = folder; }
    // Tests place the program elsewhere (card mode looks beside it); the
    // folder keeps its trailing '/'.
    void SetAppFolderForTests(const std::string& folder) { FAppFolder = folder; }
    [[nodiscard]] bool ChannelListening() const;

    TXMessageHandler ChainedMessage;
    TXCopyDataHandler ChainedCopyData;
    // The message window's procedure for the messages other programs send
    // to it (installed by the message window).
    TXMessageHandler ChainedWindowMessage;

protected:
    // The activation message, decoded: delivers TXAppCustomActivateAspect or
    // TXAppOpenAspect (with value) or TXAppTerminateAspect (value 0) at once
    // to the application engine's observers; nothing without an engine.
    virtual void ActivateApplication(TXAppActivation kind, int32_t value);

private:
    int64_t ChannelReceived(const TInstanceMessage& message);

    std::unique_ptr<TInstanceLock> FMutex;
    std::unique_ptr<TInstanceChannel> FChannel;
    std::vector<TObject*> FWindows;
    std::string FAppFolder;
    std::string FExeName;
    std::string FDataFolder;
};

// The command-line arguments, the program path (argument 0) first.
class TXTVParams : public TXInitializableObject {
    X_CLASS(TXTVParams, TXInitializableObject)
public:
    // The process's own arguments (read in Initialize).
    TXTVParams() = default;
    // The given arguments instead (argument 0 first).
    explicit TXTVParams(std::vector<std::string> params);
    void Initialize() override;

    // The index of the first matching argument, or -1. A text that holds a
    // colon matches every argument that begins with it; any other text
    // matches an equal argument; both without regard to ASCII case. The
    // program path takes part.
    [[nodiscard]] int IndexOfParam(const std::string& text) const;
    [[nodiscard]] bool HasParam(const std::string& text) const { return IndexOfParam(text) >= 0; }
    [[nodiscard]] const std::vector<std::string>& Params() const { return FParams; }

private:
    std::vector<std::string> FParams;
    bool FGiven = false;
};

// Which product this is, for the update check: the product code (empty
// until the program sets it) and the release code ("xx").
class TXAppVersionService : public TXInitializableObject {
    X_CLASS(TXAppVersionService, TXInitializableObject)
public:
    void Initialize() override;
    // The application object's version text (the build's, when there is no
    // application object).
    [[nodiscard]] virtual std::string GetVersionText();

    std::string ProductCode;
    std::string ReleaseCode;
};

// The process-wide objects; nullptr outside their units' life.
[[nodiscard]] TXTVApp* TVApp();
[[nodiscard]] TXServiceManager* AppServices();
[[nodiscard]] TXTVParams* TVParams();
// This process's number of the registered message "TVMActivateApplication".
[[nodiscard]] uint32_t TVMActivateApplication();

// Creates the application's service manager, the application object and
// the version service (registered under its class), and registers the
// activation message; frees them in reverse.
extern const TUnit XNimbraAppUnit;
// Creates the parameter list.
extern const TUnit XNimbraAppParamsUnit;
