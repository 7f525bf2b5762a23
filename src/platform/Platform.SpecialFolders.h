#pragma once
// The folders the original platform's shell names, resolved the way a Linux
// desktop names them (XDG base directories and user directories). The full
// mapping, with the reason for each choice, is in docs/platform.md.
//
// Every folder returned ends with '/'; an empty text means the folder could
// not be resolved (or, when creation was asked for, not created). Nothing is
// cached: each call reads the environment and the user-dirs file afresh, so
// a caller that wants "resolved once" keeps the values itself.

#include <optional>
#include <string>

enum class TSpecialFolder {
    AppData,       // roaming application data: $XDG_CONFIG_HOME, else ~/.config
    LocalAppData,  // machine-local application data: $XDG_DATA_HOME, else ~/.local/share
    CommonAppData, // for all users: first of $XDG_CONFIG_DIRS, else /etc/xdg
    CommonData,    // for all users: first of $XDG_DATA_DIRS, else /usr/local/share
    Home,          // $HOME, else the password database's home folder
    Documents,     // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
    Desktop,       // XDG_DESKTOP_DIR, else ~/Desktop
    Music,         // XDG_MUSIC_DIR, else ~/Music
    Pictures,      // XDG_PICTURES_DIR, else ~/Pictures
    Downloads,     // XDG_DOWNLOAD_DIR, else ~/Downloads
    Temp,          // $TMPDIR, $TMP, $TEMP, else /tmp
    ProgramFiles,  // /opt when present, else /usr/local
    Windows,       // the system's own installation: /usr
    System,        // the system's programs: /usr/bin
};

// The folder, with a trailing '/'. With create set, a missing folder is
// created with its parents (the system folders of the last three kinds are
// never created); a folder that cannot be created gives the empty text.
[[nodiscard]] std::string GetSpecialFolder(TSpecialFolder folder, bool create = false);

// Reads one entry ("DOCUMENTS", "DESKTOP", ...) from the text of a
// user-dirs.dirs file: a line XDG_<key>_DIR="value", whose value is either
// "$HOME" followed by an optional "/rest" or an absolute path, with the
// shell escapes \" \\ \$ \` inside the quotes. Comments and lines of other
// shapes are skipped; the last matching line wins. The result has no
// trailing '/' added; nullopt when the key has no usable line.
[[nodiscard]] std::optional<std::string>
UserDirFromText(const std::string& text, const std::string& key, const std::string& home);

// The host name, as the system reports it; empty on failure.
[[nodiscard]] std::string GetComputerName();
// The name of the effective user (password database, else $USER/$LOGNAME);
// empty on failure.
[[nodiscard]] std::string GetUserName();
