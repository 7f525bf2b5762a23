// The string list: text with CR LF, name=value lines, lookups, Assign and
// the change events.
#include "Platform.Exceptions.h"
#include "Platform.StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the lines out through Count and Strings so that whole lists can be compared.
std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

// Clear followed by one Add per line, so each line counts as a separate change.
void Fill(TStrings& list, const std::vector<std::string>& lines) {
    list.Clear();
    for (const std::string& line : lines)
        list.Add(line);
}

// Counts the calls made through OnChanging and OnChange and keeps the last sender.
class TChangeCounter : public TObject {
    X_CLASS(TChangeCounter, TObject)
public:
    void Changing(TObject* sender) {
        ++ChangingCount;
        Sender = sender;
    }
    void Changed(TObject* sender) {
        ++ChangeCount;
        Sender = sender;
    }
    int ChangingCount = 0;
    int ChangeCount = 0;
    TObject* Sender = nullptr;
};

// A TPersistent that is not a string list, used as an object payload and as a source Assign must
// refuse.
class TPlain : public TPersistent {
    X_CLASS(TPlain, TPersistent)
};

// --- Text -------------------------------------------------------------------------

struct TTextCase {
    std::vector<std::string> Lines;
    const char* Text;
};

TEST(StringListTextTest, RoundTripsWithCrLfAfterEachLine) {
    // Every line, empty ones included, is followed by CR LF, and an empty list gives "". Reading
    // the text back gives the same lines, so {"a", ""} survives as "a\r\n\r\n".
    const TTextCase cases[] = {
        {{}, ""},       {{"a"}, "a\r\n"},         {{"a", "b"}, "a\r\nb\r\n"},
        {{""}, "\r\n"}, {{"a", ""}, "a\r\n\r\n"}, {{"", "", "x y"}, "\r\n\r\nx y\r\n"},
    };
    for (const TTextCase& c : cases) {
        TStringList list;
        Fill(list, c.Lines);
        EXPECT_EQ(list.Text(), c.Text);
        TStringList back;
        back.SetText(list.Text());
        EXPECT_EQ(Lines(back), c.Lines) << c.Text;
    }
}

TEST(StringListTextTest, SplitsAtCrLfLfOrCr) {
    // LF CR counts as two breaks while CR LF counts as one, so "a\n\r" gives {"a", ""}; text
    // without a break is still one line.
    const TTextCase cases[] = {
        {{"a", "b"}, "a\nb"}, {{"a", "b"}, "a\rb\r\n"},   {{"a", "", "b"}, "a\r\n\nb"},
        {{"a", ""}, "a\n\r"}, {{"a", "", "b"}, "a\r\rb"}, {{"only"}, "only"},
    };
    for (const TTextCase& c : cases) {
        TStringList list;
        // The old line shows that SetText replaces the list instead of appending.
        list.Add("old");
        list.SetText(c.Text);
        EXPECT_EQ(Lines(list), c.Lines) << c.Text;
    }
}

// --- Lines ------------------------------------------------------------------------

TEST(StringListTest, AddInsertDeleteClear) {
    TStringList list;
    // Add returns the new line's index.
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("d"), 1);
    list.Insert(0, "a");
    list.Insert(2, "c");
    // Inserting at Count, here 4, appends.
    list.Insert(4, "e");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    list.Delete(1);
    list.SetStrings(0, "A");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "c", "d", "e"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringListTest, IndexesOutOfRangeRaise) {
    TStringList list;
    list.Add("a");
    EXPECT_THROW((void)list.Strings(1), EStringListError);
    EXPECT_THROW((void)list.Strings(-1), EStringListError);
    EXPECT_THROW(list.Delete(1), EStringListError);
    // With one line, index 1 would append; index 2 is beyond that and raises.
    EXPECT_THROW(list.Insert(2, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(5, "x"), EStringListError);
    EXPECT_THROW((void)list.Names(3), EStringListError);
    try {
        (void)list.Strings(7);
        FAIL();
    } catch (const EStringListError& e) {
        // The message carries the offending index.
        EXPECT_EQ(e.Message(), "List index out of bounds (7)");
    }
    // None of the failed calls changed the list.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a"}));
}

TEST(StringListTest, IndexOfIgnoresCaseUnlessCaseSensitive) {
    TStringList list;
    Fill(list, {"Alpha", "\xC3\x84pfel", "beta"}); // "Äpfel"
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
    // Case is ignored for non-ASCII UTF-8 letters as well.
    EXPECT_EQ(list.IndexOf("\xC3\xA4PFEL"), 1); // "äPFEL"
    EXPECT_EQ(list.IndexOf("Beta"), 2);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    // Only whole lines match, not a prefix.
    EXPECT_EQ(list.IndexOf("Alph"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
    EXPECT_EQ(list.IndexOf("Alpha"), 0);
}

TEST(StringListTest, ObjectsTravelWithTheirLines) {
    TStringList list;
    TPlain first;
    TPlain second;
    list.AddObject("one", &first);
    list.Add("two");
    list.InsertObject(0, "zero", &second);
    EXPECT_EQ(list.Objects(0), &second);
    EXPECT_EQ(list.Objects(1), &first);
    // A line added without an object has nullptr.
    EXPECT_EQ(list.Objects(2), nullptr);
    list.SetStrings(1, "ONE");
    // Replacing a line's text keeps its object.
    EXPECT_EQ(list.Objects(1), &first);
    EXPECT_EQ(list.IndexOfObject(&first), 1);
    list.Delete(0);
    // Deleting a line removes its object with it.
    EXPECT_EQ(list.IndexOfObject(&second), -1);
}

// --- Names and values ------------------------------------------------------------

TEST(StringListNameValueTest, SplitsAtTheFirstEqualsSign) {
    TStringList list;
    // Only the first '=' splits, so "Path=a=b" has the value "a=b".
    Fill(list, {"Name=Value", "Path=a=b", "NoSeparator", "=Nameless", "Empty="});
    EXPECT_EQ(list.Names(0), "Name");
    EXPECT_EQ(list.ValueFromIndex(0), "Value");
    EXPECT_EQ(list.Names(1), "Path");
    EXPECT_EQ(list.ValueFromIndex(1), "a=b");
    // A line without '=' has an empty name and an empty value.
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.Names(3), "");
    // A leading '=' gives an empty name and keeps the value.
    EXPECT_EQ(list.ValueFromIndex(3), "Nameless");
    EXPECT_EQ(list.ValueFromIndex(4), "");
}

TEST(StringListNameValueTest, LooksUpNamesIgnoringCase) {
    TStringList list;
    Fill(list, {"NoSeparator", "Host=example.org", "host=second", "Port=80"});
    // The first matching name wins, so "host=second" at index 2 is never found.
    EXPECT_EQ(list.IndexOfName("HOST"), 1);
    EXPECT_EQ(list.Values("host"), "example.org");
    EXPECT_EQ(list.Values("port"), "80");
    EXPECT_EQ(list.Values("NoSeparator"), ""); // a line without '=' has no name
    EXPECT_EQ(list.IndexOfName("NoSeparator"), -1);
    EXPECT_EQ(list.Values("missing"), "");
}

TEST(StringListNameValueTest, SetValuesAddsReplacesAndDeletes) {
    TStringList list;
    list.SetValues("Host", "a");
    list.SetValues("Port", "80");
    // The whole line is replaced, name included, so "Host=a" becomes "HOST=b".
    list.SetValues("HOST", "b");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"HOST=b", "Port=80"}));
    // An empty value deletes the line.
    list.SetValues("port", "");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"HOST=b"}));
    // An empty value for a missing name adds nothing.
    list.SetValues("missing", "");
    EXPECT_EQ(list.Count(), 1);
}

// --- Assign -------------------------------------------------------------------------

TEST(StringListAssignTest, ReplacesLinesAndObjects) {
    TPlain marker;
    TStringList source;
    source.AddObject("x=1", &marker);
    source.Add("y=2");
    TStringList dest;
    dest.Add("old");
    // The old line goes, and the lines and object pointers of the source take its place.
    dest.Assign(&source);
    EXPECT_EQ(Lines(dest), Lines(source));
    EXPECT_EQ(dest.Objects(0), &marker);
    EXPECT_EQ(dest.Values("y"), "2");
    source.SetStrings(0, "changed");
    EXPECT_EQ(dest.Strings(0), "x=1"); // a copy, not a share
}

TEST(StringListAssignTest, SelfAssignKeepsTheLines) {
    TStringList list;
    Fill(list, {"a", "b"});
    // Assigning a list to itself leaves its lines in place.
    list.Assign(&list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListAssignTest, OtherSourcesRaise) {
    TStringList list;
    list.Add("kept");
    TPlain plain;
    // A source that is not a string list and nullptr both raise EConvertError and leave the list
    // unchanged.
    EXPECT_THROW(list.Assign(&plain), EConvertError);
    EXPECT_THROW(list.Assign(nullptr), EConvertError);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"kept"}));
}

// --- Change events ------------------------------------------------------------------

TEST(StringListEventTest, EachChangeIsToldBeforeAndAfter) {
    TStringList list;
    TChangeCounter counter;
    // MethodOf binds the member function to the counter, so the events reach this object.
    list.OnChanging = MethodOf<&TChangeCounter::Changing>(&counter);
    list.OnChange = MethodOf<&TChangeCounter::Changed>(&counter);
    list.Add("a");
    list.SetStrings(0, "b");
    list.Delete(0);
    // Add, SetStrings and Delete each give one Changing and one Change.
    EXPECT_EQ(counter.ChangingCount, 3);
    EXPECT_EQ(counter.ChangeCount, 3);
    EXPECT_EQ(counter.Sender, &list);
}

TEST(StringListEventTest, BatchedChangesAreToldOnce) {
    TStringList source;
    Fill(source, {"a", "b", "c"});
    TStringList list;
    TChangeCounter counter;
    list.OnChanging = MethodOf<&TChangeCounter::Changing>(&counter);
    list.OnChange = MethodOf<&TChangeCounter::Changed>(&counter);

    // Assign copies three lines but reports them as one change.
    list.Assign(&source);
    EXPECT_EQ(counter.ChangingCount, 1);
    EXPECT_EQ(counter.ChangeCount, 1);

    // SetText is also reported as a single change.
    list.SetText("x\r\ny\r\n");
    EXPECT_EQ(counter.ChangeCount, 2);

    // Updates nest: notification waits until the outer EndUpdate brings the count back to zero.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("1");
    list.EndUpdate();
    EXPECT_EQ(counter.ChangeCount, 2); // still inside the outer update
    list.Add("2");
    list.EndUpdate();
    // The batch is one more pair of calls, 3 of each in all.
    EXPECT_EQ(counter.ChangingCount, 3);
    EXPECT_EQ(counter.ChangeCount, 3);
    // The update count is back to zero, so later changes are reported at once.
    EXPECT_EQ(list.UpdateCount(), 0);
}

} // namespace
