/*
 * Turns a catalogue entry's download action into a net-engine download, extending the panel list's
 * own action handling. RunAction first lets the base list try programs, mail and web addresses.
 * Only when the base list declines does RunDownload claim the action: it reads the tagged Args
 * through ReadTocDownload, checks the address and target file, builds the form fields with
 * TocDownloadFields and hands everything to the engine. ReadTocDownload reads Args, so it relies
 * on ActionClicked having set them to the current language's Argument before RunAction runs.
 */
#include "XINetTocPanels.h"

#include "DIro.Classes.h"
#include "DIroE.h"
#include "XCommandFr.h"
#include "XCore.Filer.Text.h"
#include "XForms.h"
#include "XNimbra.Actions.Command.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <cctype>
#include <charconv>

bool TocFlagValue(std::string_view text) {
    if (text.empty())
        return false;
    // Only the first letter decides for words: "true" and "Tx" are true, while "Yes" is neither a
    // T/F word nor a number and so is false.
    const char first = text.front();
    if (first == 'T' || first == 't')
        return true;
    if (first == 'F' || first == 'f')
        return false;
    long long number = 0;
    // The whole text must be one integer: "12" and "-3" are true; "0", "1x" and " 1" are false.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number != 0;
}

TXTocDownloadRequest ReadTocDownload(const TXTocItem& entry, const TXTocActionItem& action) {
    const std::string& args = action.Args();
    TXTocDownloadRequest download;
    download.Name = entry.Name();
    download.SecondText = entry.TocData();
    download.Url = TagElementText(args, "url");
    const std::string file = TagElementText(args, "file");
    download.Param = TagElementText(args, "param");
    const bool rename = TocFlagValue(TagElementText(args, "rename"));
    const bool open = TocFlagValue(TagElementText(args, "open"));
    download.Flags = XNetDlgShow | XNetDlgShowPath;
    // A missing or empty file element keeps the data in memory and leaves File empty.
    download.InMemory = file.empty();
    if (!download.InMemory)
        download.File = DownloadTargetFor(file);
    // A file is only ever written where the user saw it would go.
    if (rename || !download.InMemory)
        download.Flags |= XNetDlgAskFileName;
    download.Flags |= open ? XNetDlgOfferOpen : XNetDlgAutoClose;
    // Only xhtCgiDownload uses the engine call whose start errors are passed on; RunDownload picks
    // the call from this field.
    download.PassErrors = action.Hit() == XEngine::xhtCgiDownload;
    return download;
}

void TocDownloadFields(const TXTocDownloadRequest& download, TStringList& fields) {
    // Cleared first, so a reused list never carries the fields of an earlier download.
    fields.Clear();
    if (download.Param.empty())
        return;
    // The writer is bound to fields before the param line is added, so the param line comes first
    // and the environment fields follow it.
    TXPostParamsStringsWriter writer(fields);
    fields.Add(download.Param);
    writer.AddEnvironment();
}

bool TXINetTocPanels::RunAction(TXITocPanel* panel, TXTocActionItem* action) {
    // The base list takes programs, mail and web; a download action falls through it as NotMine
    // and reaches RunDownload.
    if (TXITocPanels::RunAction(panel, action))
        return true;
    switch (RunDownload(panel, action)) {
    case TXTocHitResult::NotMine:
        return false;
    case TXTocHitResult::Refused:
        return true;
    case TXTocHitResult::Ran:
        break;
    }
    // Only a download that was asked for is logged; a refused one is taken but not logged.
    LogRunAction(panel, action);
    return true;
}

TXTocHitResult TXINetTocPanels::RunDownload(TXITocPanel* panel, TXTocActionItem* action) {
    const XEngine::TXHitType hit = action->Hit();
    // Without an engine, or for a control that is not type 0, the action is not claimed, so
    // ActionClicked hands it to OnTocAction.
    if (FNetEngine == nullptr || action->ControlType() != 0 ||
        (hit != XEngine::xhtDownload && hit != XEngine::xhtCgiDownload))
        return TXTocHitResult::NotMine;
    const TXTocDownloadRequest download = ReadTocDownload(*panel->Entry(), *action);
    if (!IsTocWebAddress(download.Url)) {
        ShowRefusedTocAddress(download.Url);
        return TXTocHitResult::Refused;
    }
    // File can be empty here only when DownloadTargetFor returned no path for a non-empty file
    // element.
    if (!download.InMemory && download.File.empty()) {
        // No download folder is known: there is nowhere safe to put it.
        (void)ShowMessageDialog(
            NetFormat(GetText(SNetFileError), {TagElementText(action->Args(), "file")}), {},
            TXDialogIcon(IDI_WARNING), ClassOf<TXCmdOK>(), mrOk);
        return TXTocHitResult::Refused;
    }
    TStringList fields;
    TocDownloadFields(download, fields);
    // If the call made for PassErrors raises a std::exception, it unwinds to the panel's
    // RunClicked, which shows it in an error dialog.
    if (download.PassErrors)
        (void)FNetEngine->DownloadFiles(download.Name, download.SecondText, download.Flags,
                                        download.InMemory, fields, download.File, download.Url,
                                        FNetEngine->OnDownloadComplete);
    else
        (void)FNetEngine->TryDownloadFiles(download.Name, download.SecondText, download.Flags,
                                           download.InMemory, fields, download.File, download.Url,
                                           FNetEngine->OnDownloadComplete);
    return TXTocHitResult::Ran;
}
