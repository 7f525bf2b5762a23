/*
 * Ties language projects to the record-stream filer. When prepared, the filer sets the file's
 * identity from the header being filed and adds one group. That group links the project's word
 * stream to the root data item named by XLgWordsDataName, before writing and after the data index
 * is read.
 */
#include "XAppW.LgFiler.h"

#include "XNimbra.Lg.h"

TXLgFilerGroup::TXLgFilerGroup(TXFiler* owner) : TXRStreamItemsFilerGroup(owner) {
    SetName(XLgFileName);
    SetItemKind(4);
}

TXLgProject* TXLgFilerGroup::Project() const {
    return dynamic_cast<TXLgProject*>(Root());
}

void TXLgFilerGroup::BindRootData() {
    TXLgProject* project = Project();
    TXDataIndexItem* words = DataIndex()->DataIndex()->FindByName(XLgWordsDataName);
    // Without a project root or a "Words" entry in the read index, the word stream is left as it
    // was.
    if (project == nullptr || words == nullptr)
        return;
    project->Words()->Clear();
    words->SetTarget(project->Words());
    words->SetMarked(true);
}

void TXLgFilerGroup::AddRootData() {
    if (TXLgProject* project = Project())
        DataIndex()->DataIndex()->AddItem(XLgWordsDataName, {}, 0)->SetTarget(project->Words());
}

void TXLgFiler::Prepare(TObject* object, int32_t mode, const TXFilerInfo& info) {
    TXRStreamFiler::Prepare(object, mode, info);
    auto* header = dynamic_cast<TXLgHeader*>(object);
    TXRIdentity identity;
    // An object that is not a header still gets an identity, with 0 for AppID and AppVer, but no
    // group is added.
    identity.Numbers = {XLgFileKind, header ? header->AppID() : 0, header ? header->AppVer() : 0, 0,
                        0};
    identity.Name = XLgFileName;
    SetIdentity(identity);
    if (header == nullptr)
        return;
    auto* project = dynamic_cast<TXLgProject*>(header);
    // A plain header, or any object in header mode, gets a group with no item collection, so only
    // the root is filed.
    if (mode == XFilerModeHeader || project == nullptr) {
        TXLgFilerGroup* group = Groups().Add<TXLgFilerGroup>(XLgFileName, nullptr, header);
        group->SetReadOptions(TXFilerOptions{1}); // the header only, no data items
        return;
    }
    (void)Groups().Add<TXLgFilerGroup>(XLgFileName, project->Items(), project);
}
