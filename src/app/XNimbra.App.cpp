#include "XNimbra.App.h"

#include "Platform.Application.h"
#include "Platform.Files.h"
#include "Platform.Instance.h"
#include "Platform.Process.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XEngine.h"
#include "XNimbra.System.h"

#include <algorithm>
#include <utility>

#ifndef TAVRIN_PROGRAM_VERSION
#define TAVRIN_PROGRAM_VERSION "0.0.0.0"
#endif

namespace {

TXTVApp* GApp = nullptr;
TXServiceManager* GAppServices = nullptr;
TXTVParams* GParams = nullptr;
uint32_t GActivateMessage = 0;

constexpr const char* ActivateMessageName = "TVMActivateApplication";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    std::string::size_type at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextPrefix(const std::string& text, const std::string& prefix, bool whole) {
    if (text.size() < prefix.size() || (whole && text.size() != prefix.size()))
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
}

} // namespace

std::string ProgramVersionText() {
    return TAVRIN_PROGRAM_VERSION;
}

// --- TXTVApp -------------------------------------------------------------------

TXTVApp::TXTVApp() {
    // The application-wide message hook, and the chain the message window
    // hooks itself into. A second application object (tests make several)
    // leaves the first one's chain in place.
    if (TApplication* application = Application())
        application->OnMessage = MethodOf<&TXTVApp::ProcessMessage>(this);
    if (!ApplicationChain().Message)
        SetApplicationChain({&ChainedMessage, &ChainedCopyData, &ChainedWindowMessage});
}

TXTVApp::~TXTVApp() {
    if (ApplicationChain().Message == &ChainedMessage)
        SetApplicationChain({});
    if (TApplication* application = Application();
        application && application->OnMessage == MethodOf<&TXTVApp::ProcessMessage>(this))
        application->OnMessage = {};
    UnregisterExpander(MethodOf<&TXTVApp::ExpandMacros>(this));
    FChannel.reset(); // stop listening before the lock frees the title
    FMutex.reset();
}

void TXTVApp::Initialize() {
    TXInitializableObject::Initialize();
    RegisterExpander(MethodOf<&TXTVApp::ExpandMacros>(this));
    // The channel hands over only messages whose names are registered here.
    static_cast<void>(TVMActivateApplication());
    FExeName = GetExecutableFileName();
    FAppFolder = ExtractFilePath(FExeName);
    FDataFolder.clear();
}

std::string TXTVApp::GetVersionText() {
    return ProgramVersionText();
}

bool TXTVApp::IsFirstInstance(const std::string& title) {
    if (Terminating())
        return false;
    if (FMutex)
        return false; // asked again: the title is taken, by this program
    auto lock = std::make_unique<TInstanceLock>();
    if (!lock->Acquire(title))
        return false;
    FMutex = std::move(lock);
    auto channel = std::make_unique<TInstanceChannel>();
    if (channel->Listen(title, [this](const TInstanceMessage& m) { return ChannelReceived(m); }))
        FChannel = std::move(channel);
    return true;
}

std::string TXTVApp::ExpandMacros(const std::string& text) {
    std::string result = ReplaceAll(text, "<exe>", FAppFolder);
    result = ReplaceAll(std::move(result), "<exen>", FExeName);
    return ReplaceAll(std::move(result), "<data>", FDataFolder);
}

void TXTVApp::ProcessMessage(TMsg& message, bool& handled) {
    if (message.Message != 0 && message.Message == TVMActivateApplication()) {
        handled = true;
        const auto value = static_cast<int32_t>(message.LParam);
        switch (message.WParam) {
        case 0:
            ActivateApplication(TXAppActivation::Custom, value);
            break;
        case 1:
            ActivateApplication(TXAppActivation::Open, value);
            break;
        case 2:
            ActivateApplication(TXAppActivation::Terminate, 0);
            break;
        default:
            break; // unknown requests are swallowed
        }
        return;
    }
    if (ChainedMessage)
        ChainedMessage(message, handled);
}

void TXTVApp::ActivateApplication(TXAppActivation kind, int32_t value) {
    TXAppEngine* engine = GetAppEngine();
    if (!engine)
        return;
    // At once, to the engine's own observers: the message has been taken
    // from the queue already, there is nothing to wait for.
    switch (kind) {
    case TXAppActivation::Custom:
        engine->Notify(XNotification(new TXAppCustomActivateAspect(value)).Get());
        break;
    case TXAppActivation::Open:
        engine->Notify(XNotification(new TXAppOpenAspect(value)).Get());
        break;
    case TXAppActivation::Terminate:
        engine->Notify(XNotification(new TXAppTerminateAspect).Get());
        break;
    }
}

int64_t TXTVApp::ChannelReceived(const TInstanceMessage& message) {
    if (message.Kind == TInstanceMessageKind::CopyData)
        return ChainedCopyData && ChainedCopyData(message.From, message.DataType, message.Data) ? 1
                                                                                                : 0;
    TMsg msg{message.Number, message.WParam, message.LParam};
    // A program that asks this one to end addresses the activation message
    // with WPARAM 2 to the program's message window (the window named by the
    // application's title), whose OnTerminate ends the program the way its
    // Exit command does. The channel stands for that window while there is
    // one.
    if (msg.Message == TVMActivateApplication() &&
        msg.WParam == static_cast<uint64_t>(TXAppActivation::Terminate) && ChainedWindowMessage) {
        bool handled = false;
        ChainedWindowMessage(msg, handled);
        return handled ? 1 : 0;
    }
    // Through the application-wide hook when one is installed (this object,
    // unless the program put another there), as any message for the
    // application as a whole.
    if (TApplication* application = Application(); application && application->OnMessage)
        return application->ProcessMessage(msg) ? 1 : 0;
    bool handled = false;
    ProcessMessage(msg, handled);
    return handled ? 1 : 0;
}

void TXTVApp::AddWindow(TObject* window) {
    if (window == nullptr || std::find(FWindows.begin(), FWindows.end(), window) != FWindows.end())
        return;
    FWindows.push_back(window);
    WindowsChanged();
}

void TXTVApp::RemoveWindow(TObject* window) {
    const auto found = std::find(FWindows.begin(), FWindows.end(), window);
    if (found == FWindows.end())
        return;
    FWindows.erase(found);
    WindowsChanged();
}

bool TXTVApp::ChannelListening() const {
    return FChannel && FChannel->Listening();
}

// --- TXTVParams ------------------------------------------------------------------

TXTVParams::TXTVParams(std::vector<std::string> params)
    : FParams(std::move(params)), FGiven(true) {}

void TXTVParams::Initialize() {
    TXInitializableObject::Initialize();
    if (!FGiven)
        FParams = GetCommandLineArguments();
}

int TXTVParams::IndexOfParam(const std::string& text) const {
    const bool prefix = text.find(':') != std::string::npos;
    for (size_t i = 0; i < FParams.size(); ++i)
        if (SameTextPrefix(FParams[i], text, !prefix))
            return static_cast<int>(i);
    return -1;
}

// --- TXAppVersionService ------------------------------------------------------------

void TXAppVersionService::Initialize() {
    TXInitializableObject::Initialize();
    ReleaseCode = "xx";
}

std::string TXAppVersionService::GetVersionText() {
    return GApp != nullptr ? GApp->GetVersionText() : ProgramVersionText();
}

// --- process-wide objects ---------------------------------------------------------------

TXTVApp* TVApp() {
    return GApp;
}

TXServiceManager* AppServices() {
    return GAppServices;
}

TXTVParams* TVParams() {
    return GParams;
}

uint32_t TVMActivateApplication() {
    if (GActivateMessage == 0)
        GActivateMessage = RegisterWindowMessage(ActivateMessageName);
    return GActivateMessage;
}

const TUnit XNimbraAppUnit{
    "XNimbra.App",
    [] {
        static_cast<void>(TVMActivateApplication());
        std::unique_ptr<TXServiceManager> services(XCreate<TXServiceManager>());
        std::unique_ptr<TXTVApp> app(XCreate<TXTVApp>());
        services->RegisterService<TXAppVersionService>(XCreate<TXAppVersionService>());
        GAppServices = services.release();
        GApp = app.release();
    },
    [] {
        // The version service (or whatever took its place) goes first, the
        // manager with anything still registered last.
        GAppServices->UnregisterService<TXAppVersionService>();
        delete std::exchange(GApp, nullptr);
        delete std::exchange(GAppServices, nullptr);
    },
};

const TUnit XNimbraAppParamsUnit{
    "XNimbra.App.Params",
    [] { GParams = XCreate<TXTVParams>(); },
    [] { delete std::exchange(GParams, nullptr); },
};
