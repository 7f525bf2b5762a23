// The tag text: what the tag filer writes, that it reads it back (names of
// any characters included), how it finds items (and what it does not take
// for one), how object lists get their elements by class name, and that
// malformed or huge text ends the reading without harm.
#include "FilerTestClasses.h"

#include "Platform.CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace filertest;

// Each test gets its own TNoteClasses member, built before the test body and destroyed after it.
class TagFiler : public ::testing::Test {
protected:
    // Saves book with a fresh filer; fails the test when the save fails.
    static std::string Saved(TNoteBook& book) {
        std::string text;
        // A failed save is recorded as a test failure, but the text produced so far is still
        // returned, so the comparisons that follow show what was written.
        EXPECT_TRUE(FilerFor(book)->SaveToText(text));
        return text;
    }
    // Loads text (as bytes, the way files and answers arrive) into book.
    static bool Load(TNoteBook& book, const std::string& text) {
        // Goes through the byte-loading path with the note filer class and book as the target,
        // rather than through LoadFromText.
        return LoadObjectFromBytes(text, XFilerClassOf<TNoteFiler>(), &book);
    }

    TNoteClasses Classes;
};

TEST_F(TagFiler, WritesElementsWithLineBreaks) {
    TNoteBook book;
    book.Root->SetNote("hello");
    book.AddItem("first", "1");
    // Each tag and each value sits on its own CRLF-ended line. Both groups end with an empty line
    // before their closing tag, and the Objects group is written even when it holds nothing.
    EXPECT_EQ(Saved(book), "<Notes>\r\n"
                           "<root>\r\nhello\r\n</root>\r\n"
                           "<item name=\"first\">\r\n<value>1</value>\r\n</item>\r\n"
                           "\r\n</Notes>\r\n"
                           "<Objects>\r\n\r\n</Objects>\r\n");
}

TEST_F(TagFiler, WrapsTheTextInTheRootTag) {
    TNoteBook book;
    book.RootTag = "notebook";
    const std::string text = Saved(book);
    // rfind with position 0 only matches at the start, so this is a starts-with check.
    EXPECT_EQ(text.rfind("<notebook>\r\n", 0), 0u);
    // "\r\n</notebook>" is 2 + 11 = 13 characters. The text ends right after the closing root tag,
    // with no line break after it.
    EXPECT_EQ(text.substr(text.size() - 13), "\r\n</notebook>");

    TNoteBook other;
    other.RootTag = "notebook";
    EXPECT_TRUE(Load(other, text));
    // A text wrapped in a different outer tag than the configured root tag is refused with the
    // read error code.
    EXPECT_FALSE(Load(other, "<Notes>\r\n</Notes>"));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
}

// The names cover non-ASCII letters, quotes, angle brackets, an ampersand and the empty string.
// All of them, plus an unnamed object, must survive the save and load.
TEST_F(TagFiler, ReadsBackWhatItWrote) {
    TNoteBook book;
    book.Root->SetNote("the note");
    book.AddItem("first", "1");
    book.AddItem("Grüße, свет", "2");
    book.AddItem("say \"hi\" <b> & more", "3");
    book.AddItem("", "4");
    book.AddObject("obj", "x");
    book.AddObject("", "y");

    TNoteBook copy;
    ASSERT_TRUE(Load(copy, Saved(book)));
    EXPECT_EQ(copy.Root->GetNote(), "the note");
    ASSERT_EQ(copy.Items.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.Items.Items(i)->GetDisplayName(), book.Items.Items(i)->GetDisplayName());
        EXPECT_EQ(copy.Items.Items(i)->Value, book.Items.Items(i)->Value);
    }
    ASSERT_EQ(copy.List.Count(), 2);
    EXPECT_EQ(copy.Object(0)->Name(), "obj");
    EXPECT_EQ(copy.Object(0)->Value, "x");
    EXPECT_EQ(copy.Object(1)->Value, "y");
}

TEST_F(TagFiler, TheHooksSeeOneCharacterPerByte) {
    TNoteBook book;
    // 0xE9 is "é" in the ANSI code page.
    ASSERT_TRUE(Load(book, "<Notes><root>caf\xE9</root></Notes>"));
    // The byte was taken as one code-page character and stored as its two-byte UTF-8 form.
    // Converting back to the code page gives the original byte.
    EXPECT_EQ(book.Root->GetNote(), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToAnsi(book.Root->GetNote()), "caf\xE9");
}

struct TItemsCase {
    const char* What;
    const char* Text;
    std::vector<std::string> Names;
};

class TagFilerItems : public TagFiler, public ::testing::WithParamInterface<TItemsCase> {};

// Collects the display names in list order, so both the count and the order of found items are
// compared.
TEST_P(TagFilerItems, AreFoundAsTheTextHasThem) {
    TNoteBook book;
    ASSERT_TRUE(Load(book, GetParam().Text)) << GetParam().What;
    std::vector<std::string> names;
    for (int i = 0; i < book.Items.Count(); ++i)
        names.push_back(book.Items.Items(i)->GetDisplayName());
    EXPECT_EQ(names, GetParam().Names) << GetParam().What;
}

// In "items are searched after the one just read", item a has no closing tag of its own. Its text
// runs to the first "</item>", which closes "inner". The search resumes after that point, so
// "inner" is swallowed into a and the next item found is b.
INSTANTIATE_TEST_SUITE_P(
    Texts, TagFilerItems,
    ::testing::Values(
        TItemsCase{"a longer tag name is no item",
                   "<Notes><itemx name=\"no\"></itemx><items>x</items>"
                   "<item name=\"yes\"></item></Notes>",
                   {"yes"}},
        TItemsCase{"no name attribute gives an empty name",
                   "<Notes><item><value>name=\"inner\"</value></item></Notes>",
                   {""}},
        TItemsCase{"a name without its closing quote ends with the opening tag",
                   "<Notes><item name=\"open><value>1</value></item></Notes>",
                   {"open"}},
        TItemsCase{"an item without its closing tag ends the items",
                   "<Notes><item name=\"a\"></item><item name=\"b\"><value>2</value></Notes>",
                   {"a"}},
        TItemsCase{"an opening tag at the very end", "<Notes><item", {}},
        TItemsCase{"a group element that is not closed has no items",
                   "<Notes><item name=\"a\"></item>",
                   {}},
        TItemsCase{"items are searched after the one just read",
                   "<Notes><item name=\"a\"><item name=\"inner\"></item><item name=\"b\">"
                   "</item></Notes>",
                   {"a", "b"}},
        TItemsCase{"empty text", "", {}},
        TItemsCase{"only a closing tag", "<Notes></item></Notes>", {}}));

// Each of the 100000 repeats puts a decoy "<itemx" before one real item. The tail then holds an
// unclosed "<item" followed by 100000 more openings. The load must still succeed with exactly the
// 100000 real items.
TEST_F(TagFiler, AHugeTextEndsTheReading) {
    std::string text = "<Notes>";
    for (int i = 0; i < 100000; ++i)
        text += "<itemx<item name=\"n\"></item>";
    text += "<item";
    for (int i = 0; i < 100000; ++i)
        text += " <item";
    text += "</Notes>";
    TNoteBook book;
    ASSERT_TRUE(Load(book, text));
    EXPECT_EQ(book.Items.Count(), 100000);
}

// The items whose value is "drop" are the ones expected to be refused. They must leave neither
// list, and a refused object must not stay alive, so Alive drops back to 0.
TEST_F(TagFiler, ARefusedItemIsTakenOutAgain) {
    TNoteBook book;
    ASSERT_TRUE(Load(book, "<Notes><item name=\"a\"><value>drop</value></item>"
                           "<item name=\"b\"><value>keep</value></item></Notes>"
                           "<Objects><item name=\"c\"><class>TNoteObject</class>"
                           "<value>drop</value></item></Objects>"));
    ASSERT_EQ(book.Items.Count(), 1);
    EXPECT_EQ(book.Items.Items(0)->GetDisplayName(), "b");
    EXPECT_EQ(book.List.Count(), 0);
    EXPECT_EQ(TNoteObject::Alive, 0);
}

// Only two of the six items get an element. Besides "known", "default" has no class element and
// therefore gets the list's own item class. The coded, unknown, stranger and platform class names
// are all skipped.
TEST_F(TagFiler, CreatesOnlyRegisteredAcceptedClasses) {
    TNoteBook book;
    const std::string text = "<Objects>"
                             "<item name=\"known\"><class>TNoteObject</class></item>"
                             "<item name=\"coded\"><class>&#84;Note</class></item>"
                             "<item name=\"unknown\"><class>TNoSuchClass</class></item>"
                             "<item name=\"stranger\"><class>TStrangerObject</class></item>"
                             "<item name=\"platform\"><class>TStringList</class></item>"
                             "<item name=\"default\"><value>d</value></item>"
                             "</Objects>";
    ASSERT_TRUE(Load(book, text));
    ASSERT_EQ(book.List.Count(), 2);
    EXPECT_EQ(book.Object(0)->Name(), "known");
    EXPECT_EQ(book.Object(1)->Name(), "default"); // the list's own item class
    EXPECT_EQ(book.Object(1)->Value, "d");
}

// The first class name decodes to text containing "<", which is no class, so it is skipped. The
// second is found even with CRLFs around the name. An ampersand that comes out of decoding is not
// decoded again, so "&amp;lt;" ends as "&lt;", and a lone trailing "&" is kept.
TEST_F(TagFiler, DecodesTheClassName) {
    TNoteBook book;
    ASSERT_TRUE(Load(book, "<Objects><item><class> &#x54;&lt;x </class></item>"
                           "<item><class>\r\nTNoteObject\r\n</class></item></Objects>"));
    EXPECT_EQ(book.List.Count(), 1);
    EXPECT_EQ(DecodeXmlCharRefs("&lt;&gt;&amp;&apos;&quot;&amp;lt;&#65;&"), "<>&'\"&lt;&#65;&");
}

// The order comes from Value. "a2" repeats value 1, so it is dropped rather than placed, and Alive
// 3 shows it was freed. "b" has no class element, yet its default-class element is still placed
// between a and c.
TEST_F(TagFiler, ASortedListPlacesAndDropsDuplicates) {
    TNoteBook book;
    book.List.SetSorted(true);
    book.List.OnCompare = [](TObject* const& a, TObject* const& b) {
        return static_cast<TNoteObject*>(a)->Value.compare(static_cast<TNoteObject*>(b)->Value);
    };
    ASSERT_TRUE(Load(book, "<Objects>"
                           "<item name=\"c\"><class>TNoteObject</class><value>3</value></item>"
                           "<item name=\"a\"><class>TNoteObject</class><value>1</value></item>"
                           "<item name=\"a2\"><class>TNoteObject</class><value>1</value></item>"
                           "<item name=\"b\"><value>2</value></item>"
                           "</Objects>"));
    ASSERT_EQ(book.List.Count(), 3);
    EXPECT_EQ(book.Object(0)->Name(), "a");
    EXPECT_EQ(book.Object(1)->Name(), "b");
    EXPECT_EQ(book.Object(2)->Name(), "c");
    EXPECT_EQ(TNoteObject::Alive, 3);
}

// The second group, which reads the Objects text, is given a list that does not own its elements.
// The load succeeds, but no element is added and no object is left alive.
TEST_F(TagFiler, AListThatDoesNotOwnGetsNoElements) {
    TNoteBook book;
    auto filer = FilerFor(book);
    TXCustomObjectList notOwning(false);
    filer->Groups().Items(1)->SetCollection(&notOwning);
    ASSERT_TRUE(filer->LoadFromText("<Objects><item><class>TNoteObject</class></item></Objects>"));
    EXPECT_EQ(notOwning.Count(), 0);
    EXPECT_EQ(TNoteObject::Alive, 0);
}

// A plain text filer has no format to read with, so LoadFromTextAuto returns false with the read
// error. The note filer's LoadFromText2 fails the same way.
TEST_F(TagFiler, ATextFilerWithoutAFormatFailsInsteadOfGoingRound) {
    TXTextFiler filer;
    EXPECT_FALSE(filer.LoadFromTextAuto("<x>"));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
    TNoteBook book;
    auto noteFiler = FilerFor(book);
    EXPECT_FALSE(noteFiler->LoadFromText2("<Notes></Notes>"));
    EXPECT_EQ(GetErrorCode(), XFilerErrorRead);
}

// The third argument is where the search starts. At offset 5, which is inside "one", the first
// "<n>" found is the second element, so the result is "two". An element without a closing tag
// gives "". A quote in the name attribute is written as &quot;.
TEST(TagElements, AreReadFromTheFirstOpeningToTheNextClosing) {
    EXPECT_EQ(TagElementText("a<n>one</n><n>two</n>", "n"), "one");
    EXPECT_EQ(TagElementText("a<n>one</n><n>two</n>", "n", 5), "two");
    EXPECT_EQ(TagElementText("<n>open", "n"), "");
    EXPECT_EQ(TagElementText("none", "n"), "");
    EXPECT_EQ(MakeNamedTagElement("i", "a\"b", "t"), "<i name=\"a&quot;b\">\r\nt\r\n</i>");
}

} // namespace
