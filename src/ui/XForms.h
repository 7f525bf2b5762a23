#pragma once
// The message dialog service: the one way the framework and the program ask
// the user something or tell them something. ShowMessageDialog shows a text,
// an icon and a row of buttons (a command frame class, XCommandFr.h) in a
// modal window and answers the result of the button pressed.
//
// The service is a process-wide, installable entry point: by default it runs
// the built-in dialog (RunMessageDialog); SetMessageDialogHandler puts
// another handler in its place (a test that answers for the user, a program
// with a dialog of its own) and RestoreMessageDialogHandler brings the
// built-in dialog back.
//
// The pictures the dialog shows live here too: the icon sets of the standard
// icon ids and the image collection "ImagesBox" of named pictures. XFormsUnit
// makes them at start-up and frees them at the end.
//
// Main thread only; other threads reach the service through synchronized
// calls.

#include "Platform.Classes.h"
#include "Platform.Methods.h"
#include "Platform.Units.h"

#include <QPixmap>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// --- Icons -------------------------------------------------------------------------

// The standard icon ids.
inline constexpr int32_t IDI_APPLICATION = 32512; // the program's own icon
inline constexpr int32_t IDI_ERROR = 32513;
inline constexpr int32_t IDI_QUESTION = 32514;
inline constexpr int32_t IDI_WARNING = 32515;
inline constexpr int32_t IDI_INFORMATION = 32516;

// The icon of a message: nothing, a standard icon id, or the name of a
// picture in ImagesBox. A number that is not a standard id names no picture.
class TXDialogIcon {
public:
    TXDialogIcon() = default;
    TXDialogIcon(int32_t id) : FId(id) {}
    TXDialogIcon(std::string name) : FName(std::move(name)) {}
    TXDialogIcon(const char* name) : FName(name != nullptr ? name : "") {}

    // No icon: neither an id nor a name.
    [[nodiscard]] bool Empty() const noexcept { return FId == 0 && FName.empty(); }
    [[nodiscard]] bool IsId() const noexcept { return FId != 0; }
    // The id (0 when the icon is a name or empty).
    [[nodiscard]] int32_t Id() const noexcept { return FId; }
    // The picture's name (empty when the icon is an id or empty).
    [[nodiscard]] const std::string& Name() const noexcept { return FName; }

    friend bool operator==(const TXDialogIcon&, const TXDialogIcon&) = default;

private:
    int32_t FId = 0;
    std::string FName;
};

// Pictures of one icon in several sizes, in the order added, each with an
// optional name ("Application48") by which a dialog can ask for one size.
class TXIconSet {
public:
    void Add(const QPixmap& picture, std::string name = {}) {
        FPictures.push_back(picture);
        FNames.push_back(std::move(name));
    }
    void Clear() noexcept {
        FPictures.clear();
        FNames.clear();
    }
    [[nodiscard]] bool Empty() const noexcept { return FPictures.empty(); }
    [[nodiscard]] const std::vector<QPixmap>& Pictures() const noexcept { return FPictures; }
    // The first picture; null when the set is empty.
    [[nodiscard]] QPixmap First() const;
    // The first picture added under that name (compared exactly); null when
    // there is none or the name is empty.
    [[nodiscard]] QPixmap Find(const std::string& name) const;
    // The narrowest picture at least width pixels wide; the widest when
    // none is that wide; null when the set is empty.
    [[nodiscard]] QPixmap SmallestAtLeast(int32_t width) const;
    // A set of the picture at 64 pixels and its copies at 48, 32 and 16
    // pixels, each scaled once, smoothly, from the 64-pixel one. An empty
    // set for a null picture.
    [[nodiscard]] static TXIconSet FromPicture(const QPixmap& picture);

private:
    std::vector<QPixmap> FPictures;
    std::vector<std::string> FNames; // parallel to FPictures; "" for unnamed
};

// Named pictures. Adding under a name already taken replaces its picture;
// names are compared exactly.
class TXImageCollection {
public:
    explicit TXImageCollection(std::string name) : FName(std::move(name)) {}

    [[nodiscard]] const std::string& Name() const noexcept { return FName; }
    void Add(const std::string& name, const QPixmap& picture) { FImages[name] = picture; }
    // False when there is no picture of that name.
    bool Remove(const std::string& name) { return FImages.erase(name) > 0; }
    // The picture of that name; null when there is none.
    [[nodiscard]] QPixmap Find(const std::string& name) const;
    [[nodiscard]] size_t Count() const noexcept { return FImages.size(); }

private:
    std::string FName;
    std::map<std::string, QPixmap> FImages;
};

// The icon set of a standard icon id; null for any other number and outside
// XFormsUnit. The error, question, warning and information sets hold the
// style's message box pictures (64, 48, 32 and 16 pixels), drawn when the set
// is first asked for (drawing loads the icon theme); the application
// set holds the application's window icon at 32, 16 and 48 pixels, named
// "Application", "Application16" and "Application48", when it had one at
// start-up, and is empty otherwise: the program may fill it.
[[nodiscard]] TXIconSet* StandardIconSet(int32_t id) noexcept;
// The image collection "ImagesBox"; null outside XFormsUnit.
[[nodiscard]] TXImageCollection* ImagesBox() noexcept;

// The picture the message dialog shows for icon (null: none): for the
// application id the first picture of its set; for the other standard ids
// the smallest picture of the set at least 32 scaled pixels wide; for a name
// the ImagesBox picture of that name, stretched smoothly to 32 x 32 scaled.
[[nodiscard]] QPixmap MessageDialogPicture(const TXDialogIcon& icon);

// Start-up: makes the icon sets and ImagesBox (after the Qt GUI application
// object exists). Shut-down frees them.
extern const TUnit XFormsUnit;

// --- The message dialog service -------------------------------------------------------

// What a message dialog is asked to show.
struct TXMessageDialogArgs {
    // The message, word-wrapped.
    std::string Text;
    // The window title; empty: the application's title.
    std::string Caption;
    TXDialogIcon Icon;
    // The command frame class that gives the buttons; null: TXCmdOK.
    TClass CommandFrame = nullptr;
    // The result of the button that becomes the default one.
    int32_t DefaultButton = 0;
};

// A message dialog handler: shows the message and answers the result.
using TXMessageDialogHandler = TMethod<int32_t(const TXMessageDialogArgs&)>;

// Asks the installed handler (the built-in dialog when none is installed)
// and answers its result: the result of the button pressed, 2 when the
// window was closed with its close box.
int32_t ShowMessageDialog(const std::string& text, const std::string& caption,
                          const TXDialogIcon& icon, TClass commandFrame, int32_t defaultButton);

// Installs handler in place of the current one and answers the one it
// replaced (an empty handler stands for the built-in dialog).
TXMessageDialogHandler SetMessageDialogHandler(TXMessageDialogHandler handler) noexcept;
// The built-in dialog again.
void RestoreMessageDialogHandler() noexcept;
// The installed handler; empty while the built-in dialog serves.
[[nodiscard]] TXMessageDialogHandler MessageDialogHandler() noexcept;

// The built-in message dialog, modal:
// - the application's other visible windows are disabled for its duration
//   and the active window is remembered; afterwards (also when an exception
//   ends the call) they are enabled again and that window is activated;
// - a fixed-size window, always on top, centred on the screen of the active
//   window (the primary screen when there is none), titled Caption or the
//   application's title, never narrower than the title needs (its width in
//   the title font plus two title-bar buttons);
// - the picture "IconImage" (MessageDialogPicture; when the picture is
//   missing, an empty place of 32 x 32 scaled keeps the layout) at the top
//   left and the word-wrapped label "MessageLabel", at most half the
//   screen's width; below them a panel with a lowered line and the command
//   frame, whose DefaultButton is the default one.
// Answers the result of the button pressed; 2 when closed with the close
// box. Esc presses the frame's cancel button and does nothing without one.
// Raises EInvalidOperation off the main thread, without a Qt GUI
// application object, or for a class that is not a command frame class.
int32_t RunMessageDialog(const TXMessageDialogArgs& args);
