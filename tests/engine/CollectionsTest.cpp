/*
 * Tests the full collections. TXList covers bounds, in-place access, and search and sort driven by
 * its comparer. TXPairs look up by the first matching key, and TXQueue covers order and empty
 * errors. TXAnyProcedureList entries are equal only with the same code and object. Object lists
 * either own and free their items or only refer to them.
 */
#include "XCore.Collections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(List, GetPItemChangesTheItemInPlace) {
    TXList<std::string> list;
    list.Add("a");
    list.Add("b");
    *list.GetPItem(1) += "!";
    EXPECT_EQ(list.GetItem(1), "b!");
    EXPECT_THROW((void)list.GetPItem(2), EArgumentOutOfRangeException);
}

TEST(List, BoundsAndRanges) {
    TXList<int> list;
    for (int i = 0; i < 5; ++i)
        list.Add(i);
    try {
        list.Delete(5);
        FAIL() << "no error raised";
    } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.Message(), "Argument out of range");
    }
    // Count is 5, so 5 is the last valid Insert index.
    EXPECT_THROW(list.Insert(6, 0), EArgumentOutOfRangeException);
    // 4 + 2 runs past the five items.
    EXPECT_THROW(list.DeleteRange(4, 2), EArgumentOutOfRangeException);
    list.DeleteRange(5, 0);
    // Removes 1 and 2 from {0, 1, 2, 3, 4}.
    list.DeleteRange(1, 2);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 3, 4}));
}

TEST(List, SearchAndSortUseTheComparer) {
    // b - a gives a descending order and 0 for equal values, which IndexOf and Remove take as a
    // match.
    TXList<int> descending([](const int& a, const int& b) { return b - a; });
    for (int v : {2, 9, 4, 9})
        descending.Add(v);
    EXPECT_EQ(descending.IndexOf(9), 1);
    // Remove takes the first 9, at index 1, leaving {2, 4, 9}.
    EXPECT_EQ(descending.Remove(9), 1);
    EXPECT_EQ(descending.IndexOf(9), 2);
    // Sorting with the descending comparer gives 9, 4, 2.
    descending.Sort();
    EXPECT_EQ(std::vector<int>(descending.begin(), descending.end()), (std::vector<int>{9, 4, 2}));
}

TEST(Pairs, GetAndSetValueByFirstKey) {
    TXPairs<std::string, std::string> pairs;
    pairs.SetValue("b", "1");
    pairs.SetValue("a", "2");
    // Add appends a second b pair whatever the first holds.
    pairs.Add("b", "3");
    // SetValue changes only the first b pair.
    pairs.SetValue("b", "4");
    ASSERT_EQ(pairs.Count(), 3);
    EXPECT_EQ(pairs.GetPItem(0)->Value, "4") << "the first pair keeps its place";
    EXPECT_EQ(pairs.GetPItem(2)->Value, "3");
    EXPECT_EQ(pairs.GetValue("a"), "2");
    EXPECT_EQ(pairs.GetValue("zz"), "");
    EXPECT_EQ(pairs.IndexOfKey("zz"), -1);
    // Remove drops the first b pair, so the one left answers 3.
    EXPECT_TRUE(pairs.Remove("b"));
    EXPECT_EQ(pairs.GetValue("b"), "3");
}

TEST(Queue, FirstInFirstOutAndEmptyTakeRaises) {
    TXQueue<std::string> queue;
    queue.Enqueue("one");
    queue.Enqueue("two");
    EXPECT_EQ(queue.Peek(), "one");
    EXPECT_EQ(queue.Dequeue(), "one");
    EXPECT_EQ(queue.Dequeue(), "two");
    EXPECT_EQ(queue.Count(), 0);
    // An empty queue raises EListError rather than returning a default.
    EXPECT_THROW((void)queue.Dequeue(), EListError);
    EXPECT_THROW((void)queue.Peek(), EListError);
}

class TCallee : public TXObject {
    X_CLASS(TCallee, TXObject)
public:
    void Run() { ++Calls; }
    int Calls = 0;
};

// Counts calls to PlainProcedure, which has no object.
int GPlainCalls = 0;
void PlainProcedure(TObject*) {
    ++GPlainCalls;
}

TEST(AnyProcedureList, EntriesAreEqualOnlyWithCodeAndObject) {
    TCallee first, second;
    TXAnyProcedureList list;
    list.Add(MethodOf<&TCallee::Run>(&first));
    list.Add(MethodOf<&TCallee::Run>(&second));
    list.Add(TXAnyProcedure{&PlainProcedure, nullptr});

    EXPECT_EQ(list.IndexOf(MethodOf<&TCallee::Run>(&second)), 1);
    EXPECT_EQ(list.IndexOf(TXAnyProcedure{&PlainProcedure, nullptr}), 2);
    // The same code with a different object is a different entry.
    EXPECT_EQ(list.IndexOf(TXAnyProcedure{&PlainProcedure, &first}), -1);

    // Calling an entry runs its method on its object, or the plain procedure.
    for (const TXAnyProcedure& p : list)
        p();
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 1);
    EXPECT_EQ(GPlainCalls, 1);

    const TXAnyProcedure a = MethodOf<&TCallee::Run>(&first);
    const TXAnyProcedure b = MethodOf<&TCallee::Run>(&second);
    // Comparison is antisymmetric and tells entries with different objects apart.
    EXPECT_EQ(CompareAnyProcedures(a, b), -CompareAnyProcedures(b, a));
    EXPECT_NE(CompareAnyProcedures(a, b), 0);
}

// Reports its own destruction.
class TNoted : public TXManagedObject {
    X_CLASS(TNoted, TXManagedObject)
public:
    TNoted() = default;
    TNoted(int* freed, uint8_t mode) : TXManagedObject(mode), FFreed(freed) {}
    ~TNoted() override {
        // A default-made TNoted has no counter and reports nothing.
        if (FFreed)
            ++*FFreed;
    }
    void Initialize() override { Initialized = true; }
    bool Initialized = false;

private:
    int* FFreed = nullptr;
};

TEST(ObjectList, OwningListFreesWhatLeavesIt) {
    int freed = 0;
    // true makes the list own its items.
    auto* list = new TXCustomObjectList(true);
    TObject* items[4];
    for (auto*& item : items) {
        item = XCreate<TNoted>(&freed, TXManagedObject::RefNone);
        list->Add(item);
    }
    // Delete frees the item it removes.
    list->Delete(0);
    EXPECT_EQ(freed, 1);
    // After the first delete, items[2] sits at index 1; Remove answers that index and frees it.
    EXPECT_EQ(list->Remove(items[2]), 1);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(list->Extract(items[1]), items[1]);
    EXPECT_EQ(freed, 2) << "extracting does not free";
    // Deleting the owning list frees the one item still in it, items[3].
    delete list;
    EXPECT_EQ(freed, 3);
    // items[1] was extracted, so it is the test's to free.
    delete items[1];
}

TEST(ObjectList, NonOwningListFreesNothing) {
    int freed = 0;
    // Uncounted objects on the stack; the counter would show any free.
    TNoted a(&freed, TXManagedObject::RefNone), b(&freed, TXManagedObject::RefNone);
    {
        TXCustomObjectList list(false);
        list.Add(&a);
        list.Add(&b);
        list.Delete(0);
        list.Clear();
        list.Add(&a);
    }
    EXPECT_EQ(freed, 0);
}

TEST(ObjectList, AddUniqueGoesByIdentity) {
    TXCustomObjectList list(false);
    TCallee a, b;
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.AddUnique(&b), 1);
    // An object already present gives back its index without a second entry.
    EXPECT_EQ(list.AddUnique(&a), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.AddNew(), nullptr) << "the untyped list creates nothing";
}

TEST(ObjectList, ReferencedObjectRefusesToGoAndStaysAlive) {
    int freed = 0;
    TXCustomObjectList list(true);
    auto* kept = XCreate<TNoted>(&freed, TXManagedObject::RefCounted);
    TIntf<IXThreadable> reference(kept);
    list.Add(XCreate<TNoted>(&freed, TXManagedObject::RefNone));
    list.Add(kept);
    // The counted item still has a reference, so freeing it is refused and Clear throws, yet the
    // list ends empty.
    EXPECT_THROW(list.Clear(), EInvalidOperation);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(freed, 1) << "the other object was freed all the same";
    reference.Reset();
    EXPECT_EQ(freed, 2) << "the last reference frees the refused object";
}

TEST(ObjectList, TypedAddNewCreatesAnUncountedInitialisedItem) {
    TXObjectList<TNoted> list;
    TNoted* item = list.AddNew();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Initialized);
    // AddNew makes an uncounted item and runs Initialize on it.
    EXPECT_EQ(item->RefMode(), TXManagedObject::RefNone);
    EXPECT_EQ(list.GetItem(0), item);
    TXCustomObjectList& untyped = list;
    EXPECT_NE(untyped.AddNew(), nullptr) << "AddNew is virtual";
    int count = 0;
    // Iterating the typed list yields TNoted pointers without casts.
    for (TNoted* each : list)
        count += each->Initialized ? 1 : 0;
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(list.InheritsFrom(ClassOf<TXCustomObjectList>()));
}

} // namespace
