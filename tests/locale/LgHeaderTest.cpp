// Language headers, language projects and the header list.
#include "Platform.TypInfo.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fill gives every field a distinct non-zero value, including FileName and the built-in stream
// pointer, so the Clear and Assign cases can tell field by field what survives; callers declare
// the stream before the header, so the stream outlives it.
void Fill(TXLgHeader& header, TStream* builtIn) {
    header.SetName("Deutsch");
    header.SetLgID(1031);
    header.SetAppID(7);
    header.SetAppVer(2);
    header.SetRevision("3");
    header.SetAuthor("A. Author");
    header.SetContact("a@example.org");
    header.SetComments("first cut");
    header.SetData("extra");
    header.SetFileName("/langs/de.lng");
    header.SetBuiltInStream(builtIn);
}

// Nine properties are published, in this order; FileName has a setter but is not published, so
// GetPropInfo returns null for it, and the RTTI setters reach the same fields the getters read.
TEST(LgHeader, PublishesItsPropertiesInOrder) {
    std::unique_ptr<TXLgHeader> header(XCreate<TXLgHeader>());
    std::vector<std::string> names;
    for (const TPropInfo* prop : GetPropList(header.get()))
        names.emplace_back(prop->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "LgID", "AppID", "AppVer", "Revision",
                                               "Author", "Contact", "Comments", "Data"}));
    EXPECT_EQ(GetPropInfo(header.get(), "FileName"), nullptr);
    SetOrdProp(header.get(), "LgID", 1031);
    SetStrProp(header.get(), "Name", "Deutsch");
    EXPECT_EQ(header->LgID(), 1031u);
    EXPECT_EQ(header->Name(), "Deutsch");
}

// Clear zeroes the three numbers, empties the six strings and nulls the stream pointer, yet keeps
// Name.
TEST(LgHeader, ClearKeepsOnlyTheName) {
    TBytesStream builtIn("x");
    std::unique_ptr<TXLgHeader> header(XCreate<TXLgHeader>());
    Fill(*header, &builtIn);
    header->Clear();
    EXPECT_EQ(header->Name(), "Deutsch");
    EXPECT_EQ(header->LgID(), 0u);
    EXPECT_EQ(header->AppID(), 0u);
    EXPECT_EQ(header->AppVer(), 0u);
    // The six strings are joined so one check covers them all: the sum is empty only when each
    // part is empty.
    EXPECT_EQ(header->Revision() + header->Author() + header->Contact() + header->Comments() +
                  header->Data() + header->FileName(),
              "");
    EXPECT_EQ(header->BuiltInStream(), nullptr);
}

// Assign copies every field, Name and FileName included, and takes over the stream pointer itself:
// the copy points at the same builtIn object.
TEST(LgHeader, AssignCopiesEverythingAndTheName) {
    TBytesStream builtIn("x");
    std::unique_ptr<TXLgHeader> source(XCreate<TXLgHeader>());
    Fill(*source, &builtIn);
    std::unique_ptr<TXLgHeader> copy(XCreate<TXLgHeader>());
    copy->Assign(source.get());
    EXPECT_EQ(copy->Name(), "Deutsch");
    EXPECT_EQ(copy->LgID(), 1031u);
    EXPECT_EQ(copy->AppID(), 7u);
    EXPECT_EQ(copy->AppVer(), 2u);
    EXPECT_EQ(copy->Revision(), "3");
    EXPECT_EQ(copy->Author(), "A. Author");
    EXPECT_EQ(copy->Contact(), "a@example.org");
    EXPECT_EQ(copy->Comments(), "first cut");
    EXPECT_EQ(copy->Data(), "extra");
    EXPECT_EQ(copy->FileName(), "/langs/de.lng");
    EXPECT_EQ(copy->BuiltInStream(), &builtIn);
}

// A project is a header with a Words stream and an Items collection; Assign replaces the target's
// three old bytes with the source's thirteen, rewinds the copy's stream to 0, and copies the
// single item.
TEST(LgProject, AssignCopiesItemsWordsAndHeader) {
    std::unique_ptr<TXLgProject> source(XCreate<TXLgProject>());
    Fill(*source, nullptr);
    // Thirteen bytes: eight hex digits, '=', two text symbols and CR LF, which leaves the source
    // stream positioned at 13.
    source->Words()->WriteBuffer("00000001=CD\r\n", 13);
    TXBI* item = source->Items()->Add();
    item->SetDisplayName("Flag");

    std::unique_ptr<TXLgProject> copy(XCreate<TXLgProject>());
    copy->Words()->WriteBuffer("old", 3);
    copy->Assign(source.get());
    EXPECT_EQ(copy->Name(), "Deutsch");
    EXPECT_EQ(copy->LgID(), 1031u);
    ASSERT_EQ(copy->Words()->Size(), 13);
    EXPECT_EQ(std::string(static_cast<const char*>(copy->Words()->Memory()), 13),
              "00000001=CD\r\n");
    EXPECT_EQ(copy->Words()->GetPosition(), 0);
    ASSERT_EQ(copy->Items()->Count(), 1);
    EXPECT_EQ(copy->Items()->Items(0)->GetDisplayName(), "Flag");
    // The source's word stream stays where it was.
    EXPECT_EQ(source->Words()->GetPosition(), 13);
}

// AddNew appends a header whose Flags and RefMode are both 0; IndexOfLgID returns the first match,
// so with 1031 at indices 1 and 2 it gives 1, and IndexOfBuiltIn finds the header whose stream is
// set, giving -1 once that pointer is nulled.
TEST(LgHeaderList, AddsEmptyHeadersAndFindsThem) {
    TBytesStream builtIn("x");
    TXLgHeaderList list;
    TXLgHeader* english = list.AddNew();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->Flags(), 0); // fully built
    EXPECT_EQ(english->RefMode(), 0);
    english->SetLgID(9);
    TXLgHeader* german = list.AddNew();
    german->SetLgID(1031);
    german->SetBuiltInStream(&builtIn);
    TXLgHeader* again = list.AddNew();
    again->SetLgID(1031);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOfLgID(1031), 1);
    EXPECT_EQ(list.IndexOfLgID(12), -1);
    EXPECT_EQ(list.IndexOfBuiltIn(), 1);
    german->SetBuiltInStream(nullptr);
    EXPECT_EQ(list.IndexOfBuiltIn(), -1);
}

} // namespace
