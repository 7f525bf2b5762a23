// The wrapper component and its texts (which classes a text may create,
// preset objects, items that fail), the object text functions and the XML
// filer.
#include "XmlFilerTestClasses.h"

#include "Platform.MemoryStreams.h"
#include "Platform.StringList.h"
#include "XCore.Errors.h"
#include "XCore.XmlFiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace xmlfilertest;

// A wrapper document naming className around the given properties.
std::string WrapperXml(const std::string& className, const std::string& props) {
    // Puts the class name in the unnamed outer object's ObjClassName property and the given
    // properties in its "Obj" child. className is inserted as it is, without escaping.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><objects><o name=\"\">"
           "<p name=\"ObjClassName\">" +
           className + "</p><o name=\"Obj\">" + props + "</o></o></objects>";
}

class XmlFiler : public ::testing::Test {
protected:
    // Clears the error code, so GetErrorCode in each test reflects only that test's own calls.
    void SetUp() override { ClearError(); }
    void TearDown() override {
        // Nothing a test read may outlive it.
        EXPECT_EQ(TXmlPoint::Alive, 0);
        EXPECT_EQ(TXmlPlain::Alive, 0);
    }

    // Each test gets its own TXmlClasses member, built before the test body and destroyed after
    // it.
    TXmlClasses Classes;
};

// --- The wrapper ---------------------------------------------------------------

TEST_F(XmlFiler, AWrappedObjectComesBackAsANewObjectOfItsClass) {
    TXmlPoint3 point;
    point.FX = 3;
    point.FY = -4;
    point.FZ = 5;
    // The caption holds characters that XML must escape, and it has to come back unchanged.
    point.FCaption = "a <b> & 'c'";
    TXObjectComponent wrapper;
    // The stream starts with old content, which the write must replace entirely (checked on the
    // next lines).
    TBytesStream stream("old bytes that must go");
    ASSERT_TRUE(wrapper.WriteWrapped(&point, stream));
    const std::string text(stream.Bytes());
    EXPECT_EQ(text.find("old bytes"), std::string::npos);
    EXPECT_NE(text.find("<o name=\"\"><p name=\"ObjClassName\">TXmlPoint3</p><o name=\"Obj\">"),
              std::string::npos)
        << text;

    // ReadObject returns a new object that the caller owns, held here by the unique_ptr. The
    // dynamic_cast confirms it was created with the class named in the text.
    const std::unique_ptr<TPersistent> read(ReadObject(stream));
    ASSERT_NE(read, nullptr);
    auto* copy = dynamic_cast<TXmlPoint3*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FX, 3);
    EXPECT_EQ(copy->FY, -4);
    EXPECT_EQ(copy->FZ, 5);
    EXPECT_EQ(copy->FCaption, "a <b> & 'c'");
    EXPECT_EQ(GetErrorCode(), 0);
}

TEST_F(XmlFiler, WritingNothingFailsWith45AndRaisesWhenAsked) {
    TXObjectComponent wrapper;
    TBytesStream stream;
    EXPECT_FALSE(wrapper.WriteWrapped(nullptr, stream));
    EXPECT_EQ(GetErrorCode(), XFilerErrorWrite);
    // The third argument makes the failure raise EXError instead of returning false.
    EXPECT_THROW((void)wrapper.WriteWrapped(nullptr, stream, true), EXError);
}

// Texts that must not create anything: each fails with 44 and leaves no
// object alive.
struct THostileCase {
    const char* Name;
    std::string Text;
};

class XmlFilerHostile : public XmlFiler, public ::testing::WithParamInterface<THostileCase> {};

// Each text is read twice: once expecting null and the read error, and once from a fresh stream
// with raising on, expecting EXError. A fresh stream is used because the first read has already
// used the first one.
TEST_P(XmlFilerHostile, CreatesNothingAndFailsWith44) {
    TBytesStream stream(GetParam().Text);
    EXPECT_EQ(ReadObject(stream), nullptr);
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    TBytesStream again(GetParam().Text);
    EXPECT_THROW((void)ReadObject(again, true), EXError);
}

// The lambda names each instantiated test after the case's Name field.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlFilerHostile,
    ::testing::Values(
        THostileCase{"Unregistered", WrapperXml("TXmlUnregistered", "")},
        THostileCase{"NotPersistent", WrapperXml("TXmlPlain", "")},
        THostileCase{"NoClassName", "<objects><o name=\"\"><o name=\"Obj\"/></o></objects>"},
        THostileCase{"UnknownName", WrapperXml("TNoSuchClass", "<p name=\"X\">1</p>")},
        // the class is created, then the text turns out broken: freed again
        THostileCase{
            "BrokenAfterTheName",
            "<objects><o name=\"\"><p name=\"ObjClassName\">TXmlPoint</p><o name=\"Obj\">"},
        THostileCase{"NotAnObjectDocument",
                     "<other><p name=\"ObjClassName\">TXmlPoint</p></other>"},
        THostileCase{"ComponentTextUnregistered",
                     "object W: TXObjectComponent\n  ObjClassName = 'TXmlUnregistered'\nend\n"},
        THostileCase{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(XmlFiler, APresetObjectIsFilledWhateverClassTheTextNames) {
    TXmlPoint point;
    TXObjectComponent wrapper;
    wrapper.SetObj(&point);
    wrapper.SetPreset(true);
    const std::string text = WrapperXml("TXmlUnregistered", "<p name=\"X\">42</p>");
    // With a preset object, the text's class name is ignored and the existing point is filled in.
    // The wrapper does not own it, and ObjClassName reports the preset object's class.
    ASSERT_TRUE(wrapper.ReadWrappedText(text));
    EXPECT_EQ(point.FX, 42);
    EXPECT_EQ(wrapper.Obj(), &point);
    EXPECT_FALSE(wrapper.Owned());
    EXPECT_EQ(wrapper.ObjClassName(), "TXmlPoint");
}

TEST_F(XmlFiler, ReadWrappedCreatesTheGivenClassOnly) {
    const std::string text = WrapperXml("TXmlPoint3", "<p name=\"X\">7</p><p name=\"Z\">9</p>");
    TBytesStream stream(text);
    {
        TXObjectComponent wrapper;
        // The given class wins over the name in the text, so a plain TXmlPoint is created. It
        // takes X = 7, and Z, which a TXmlPoint does not have, is not read into it.
        ASSERT_TRUE(wrapper.ReadWrapped(stream, ClassOf<TXmlPoint>()));
        ASSERT_NE(wrapper.Obj(), nullptr);
        EXPECT_EQ(wrapper.Obj()->ClassType(), ClassOf<TXmlPoint>());
        EXPECT_EQ(static_cast<TXmlPoint*>(wrapper.Obj())->FX, 7);
        EXPECT_TRUE(wrapper.Owned()); // freed with the wrapper
    }
    TXObjectComponent wrapper;
    // A null class, an unregistered class or a non-persistent class each fail, and no object is
    // left in the wrapper.
    EXPECT_FALSE(wrapper.ReadWrapped(stream, nullptr));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    EXPECT_FALSE(wrapper.ReadWrapped(stream, ClassOf<TXmlUnregistered>()));
    EXPECT_FALSE(wrapper.ReadWrapped(stream, ClassOf<TXmlPlain>()));
    EXPECT_EQ(wrapper.Obj(), nullptr);
}

TEST_F(XmlFiler, ARequiredBaseRefusesOtherClasses) {
    TXObjectComponent wrapper;
    // With TXmlPoint3 required as the base, a text naming TXmlPoint is refused and nothing is
    // created. In the reverse case the named TXmlPoint3 passes the required TXmlPoint base.
    EXPECT_FALSE(
        wrapper.ReadWrappedText(WrapperXml("TXmlPoint", ""), false, ClassOf<TXmlPoint3>()));
    EXPECT_EQ(wrapper.Obj(), nullptr);
    EXPECT_TRUE(wrapper.ReadWrappedText(WrapperXml("TXmlPoint3", ""), false, ClassOf<TXmlPoint>()));
}

TEST_F(XmlFiler, ComponentTextWrappersAreReadToo) {
    const std::string text = "object W: TXObjectComponent\n"
                             "  ObjClassName = 'TXmlPoint'\n"
                             "  Obj.X = 12\n"
                             "  Obj.Caption = 'it''s'\n"
                             "end\n";
    EXPECT_EQ(WrappedClassName(text), "TXmlPoint");
    TBytesStream stream(text);
    const std::unique_ptr<TPersistent> read(ReadObject(stream));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<TXmlPoint*>(read.get())->FX, 12);
    // In the component text form, a doubled quote inside a quoted string stands for one quote.
    EXPECT_EQ(static_cast<TXmlPoint*>(read.get())->FCaption, "it's");
}

TEST_F(XmlFiler, ChangingTheClassNameDropsTheObjectUnlessLoading) {
    TXObjectComponent wrapper;
    ASSERT_TRUE(wrapper.CreateObject(ClassOf<TXmlPoint>()));
    wrapper.SetLoading(true);
    // While loading, a new class name leaves the existing object alone.
    wrapper.SetObjClassName("TXmlPoint3");
    EXPECT_NE(wrapper.Obj(), nullptr);
    wrapper.SetLoading(false);
    wrapper.SetObjClassName("TXmlPoint3");
    EXPECT_NE(wrapper.Obj(), nullptr); // the same name: nothing changes
    // Outside loading, setting a different name frees the object (Alive 0), while ObjClass follows
    // the new name. Setting the name it already had changes nothing.
    wrapper.SetObjClassName("TXmlPoint");
    EXPECT_EQ(wrapper.Obj(), nullptr);
    EXPECT_EQ(TXmlPoint::Alive, 0);
    EXPECT_EQ(wrapper.ObjClass(), ClassOf<TXmlPoint>());
}

TEST_F(XmlFiler, NewItemsThatFailAreRemovedAgain) {
    TXmlServers servers;
    servers.Add()->FHost = "kept";
    TXObjectComponent wrapper;

    TBytesStream good(WrapperXml("TXmlServer", "<p name=\"Host\">h1</p><p name=\"Port\">80</p>"));
    // ReadNewItem adds an item to the collection, fills it from the text, and leaves Obj pointing
    // at it.
    ASSERT_TRUE(wrapper.ReadNewItem(&servers, good));
    ASSERT_EQ(servers.Count(), 2);
    EXPECT_EQ(wrapper.Obj(), servers.Items(1));
    EXPECT_EQ(servers.Items(1)->FHost, "h1");
    EXPECT_EQ(servers.Items(1)->FPort, 80);

    // Three failing texts: one naming another class, one cut off after 60 characters, and an empty
    // one. Each adds an item that is removed again, so the count stays 2 and the first item keeps
    // "kept".
    for (const std::string& text :
         {WrapperXml("TXmlPoint", "<p name=\"Host\">x</p>"), // another class
          WrapperXml("TXmlServer", "<p name=\"Host\">x</p>").substr(0, 60), std::string()}) {
        TBytesStream bad(text);
        EXPECT_FALSE(wrapper.ReadNewItem(&servers, bad)) << text;
        EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
        EXPECT_EQ(servers.Count(), 2) << text;
    }
    EXPECT_EQ(servers.Items(0)->FHost, "kept");
}

TEST_F(XmlFiler, ReadIntoPersistentAssignsAndFreesTheObject) {
    TXmlPoint source;
    source.FX = 5;
    source.FCaption = "c";
    TXObjectComponent writer;
    TBytesStream stream;
    ASSERT_TRUE(writer.WriteWrapped(&source, stream));

    TXmlPoint target;
    // The object read from the stream is assigned into the target and then freed, so only source
    // and target stay alive.
    ASSERT_TRUE(ReadIntoPersistent(&target, stream));
    EXPECT_EQ(target.FX, 5);
    EXPECT_EQ(target.FCaption, "c");
    EXPECT_EQ(TXmlPoint::Alive, 2); // source and target only

    // A target that cannot take a point: failure, and the read point is freed.
    TStringList strings;
    // A string list cannot take a point. The call fails with the read error, and the point it read
    // is still freed.
    EXPECT_FALSE(ReadIntoPersistent(&strings, stream));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    EXPECT_EQ(TXmlPoint::Alive, 2);
}

// --- Object texts --------------------------------------------------------------

TEST_F(XmlFiler, TextsAreAppliedByTheirFirstCharacter) {
    TXmlPoint point;
    // The first text is in the component form and the second in XML. Each is applied to the same
    // point, which keeps X from the first when Y is set.
    TextToObject("object P: TXmlPoint\n  X = 3\nend\n", &point);
    EXPECT_EQ(point.FX, 3);
    TextToObject("<objects><o><p name=\"Y\">4</p></o></objects>", &point);
    EXPECT_EQ(point.FY, 4);
    // Broken XML raises EXObjectXmlError instead of being silently ignored.
    EXPECT_THROW(TextToObject("<objects><o>", &point), EXObjectXmlError);
}

TEST_F(XmlFiler, AnEmptyStreamLeavesTheObjectAsItWas) {
    TXmlPoint point;
    point.FX = 8;
    TBytesStream empty;
    // An empty stream does not count as an error and leaves X at 8. The XML stream that follows
    // does change it.
    EXPECT_NO_THROW(StreamToObject(empty, &point));
    EXPECT_EQ(point.FX, 8);
    TBytesStream xml("<objects><o><p name=\"X\">9</p></o></objects>");
    StreamToObject(xml, &point);
    EXPECT_EQ(point.FX, 9);
}

TEST_F(XmlFiler, TheClassNameIsFoundInBothFormats) {
    struct TCase {
        std::string Text;
        std::string Name;
    };
    // The quotes and surrounding spaces around the name are dropped. A text with no ObjClassName,
    // an unclosed XML property, or empty text all give "".
    for (const TCase& c : {
             TCase{"object W: TXObjectComponent\r\n  ObjClassName =  'TA' \r\nend", "TA"},
             TCase{"object W: TXObjectComponent\n  Tag = 1\nend", ""},
             TCase{WrapperXml(" TB ", ""), "TB"},
             TCase{"<objects><o><p name=\"ObjClassName\">TC", ""},
             TCase{"", ""},
         })
        EXPECT_EQ(WrappedClassName(c.Text), c.Name) << c.Text;
}

// --- The XML filer -------------------------------------------------------------

const std::string ThreeServers = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><objects><o>"
                                 "<i name=\"a\"><p name=\"Host\">one</p></i>"
                                 "<i name=\"b\"><p name=\"Host\">two</p></i>"
                                 "<i name=\"c\"><p name=\"Host\">three</p></i>"
                                 "</o></objects>";

TEST_F(XmlFiler, LoadingACollectionLeavesExactlyTheDocumentsItems) {
    TXmlServers servers;
    servers.Add()->FHost = "stale";
    servers.Add()->FHost = "stale too";
    // The two stale items do not survive: afterwards the collection holds exactly the document's
    // three items, in document order.
    ASSERT_TRUE(LoadObjectFromBytes(ThreeServers, XFilerClassOf<TXMLFiler>(), &servers));
    ASSERT_EQ(servers.Count(), 3);
    EXPECT_EQ(servers.Items(0)->FHost, "one");
    EXPECT_EQ(servers.Items(2)->FHost, "three");
}

TEST_F(XmlFiler, TheFilerSavesWhatItLoads) {
    TXmlPoint point;
    point.FX = 1;
    point.FCaption = "saved";
    TXMLFiler saver;
    saver.Prepare(&point, XFilerModeWhole, {});
    std::string text;
    ASSERT_TRUE(saver.SaveToText(text));
    // find and rfind agree only when the text has zero or one newline, so the elements are not
    // written on indented lines.
    EXPECT_EQ(text.find('\n'), text.rfind('\n')) << "not indented: " << text;

    TXmlPoint copy;
    TXMLFiler loader;
    loader.Prepare(&copy, XFilerModeWhole, {});
    ASSERT_TRUE(loader.LoadFromText(text));
    EXPECT_EQ(copy.FX, 1);
    EXPECT_EQ(copy.FCaption, "saved");
}

TEST_F(XmlFiler, TheFilerFailsCleanly) {
    TXmlPoint point;
    point.FX = 6;
    // A cut-off document fails with the read error and leaves X at 6. Empty bytes read nothing,
    // return true, and also leave X alone.
    EXPECT_FALSE(
        LoadObjectFromBytes("<objects><o><p name=\"X\">", XFilerClassOf<TXMLFiler>(), &point));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    EXPECT_EQ(point.FX, 6);
    // an empty stream reads nothing and is no failure
    EXPECT_TRUE(LoadObjectFromBytes("", XFilerClassOf<TXMLFiler>(), &point));
    EXPECT_EQ(point.FX, 6);

    TXMLFiler filer;
    filer.Prepare(nullptr, XFilerModeWhole, {});
    std::string text;
    // Without an object, saving fails with the write error. LoadFormat2 on a minimal document
    // still returns true.
    EXPECT_FALSE(filer.SaveToText(text));
    EXPECT_EQ(GetErrorCode(), XFilerErrorWrite);
    TBytesStream stream("<objects><o/></objects>");
    EXPECT_TRUE(filer.LoadFormat2(stream));
}

} // namespace
