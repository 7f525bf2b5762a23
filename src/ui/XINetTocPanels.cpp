#include "XINetTocPanels.h"

#include "DIro.Classes.h"
#include "DIroE.h"
#include "XCore.Filer.Text.h"
#include "XNimbra.System.h"

#include <cctype>
#include <charconv>

bool TocFlagValue(std::string_view text) {
    if (text.empty())
        return false;
    const char first = text.front();
    if (first == 'T' || first == 't')
        return true;
    if (first == 'F' || first == 'f')
        return false;
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number != 0;
}

TXTocDownload ReadTocDownload(const TXTocItem& entry, const TXTocActionItem& action) {
    const std::string& args = action.Args();
    TXTocDownload download;
    download.Name = entry.Name();
    download.SecondText = entry.TocData();
    download.Url = TagElementText(args, "url");
    download.File = ExpandPath(TagElementText(args, "file"));
    download.Param = TagElementText(args, "param");
    const bool rename = TocFlagValue(TagElementText(args, "rename"));
    const bool open = TocFlagValue(TagElementText(args, "open"));
    download.Flags = XNetDlgShow | XNetDlgShowPath;
    if (rename)
        download.Flags |= XNetDlgAskFileName;
    download.Flags |= open ? XNetDlgOfferOpen : XNetDlgAutoClose;
    download.InMemory = download.File.empty();
    download.PassErrors = action.Hit() == XEngine::xhtCgiDownload;
    return download;
}

void TocDownloadFields(const TXTocDownload& download, TStringList& fields) {
    fields.Clear();
    if (download.Param.empty())
        return;
    TXPostParamsStringsWriter writer(fields);
    fields.Add(download.Param);
    writer.AddEnvironment();
}

bool TXINetTocPanels::RunAction(TXITocPanel* panel, TXTocActionItem* action) {
    if (TXITocPanels::RunAction(panel, action))
        return true;
    if (!RunDownload(panel, action))
        return false;
    LogRunAction(panel, action);
    return true;
}

bool TXINetTocPanels::RunDownload(TXITocPanel* panel, TXTocActionItem* action) {
    const XEngine::TXHitType hit = action->Hit();
    if (FNetEngine == nullptr || action->ControlType() != 0 ||
        (hit != XEngine::xhtDownload && hit != XEngine::xhtCgiDownload))
        return false;
    const TXTocDownload download = ReadTocDownload(*panel->Entry(), *action);
    TStringList fields;
    TocDownloadFields(download, fields);
    if (download.PassErrors)
        (void)FNetEngine->DownloadFiles(download.Name, download.SecondText, download.Flags,
                                        download.InMemory, fields, download.File, download.Url,
                                        FNetEngine->OnDownloadComplete);
    else
        (void)FNetEngine->TryDownloadFiles(download.Name, download.SecondText, download.Flags,
                                           download.InMemory, fields, download.File, download.Url,
                                           FNetEngine->OnDownloadComplete);
    return true;
}
