#pragma once
// Run-time class information: the stand-in for the class references of the
// framework's original platform.
//
// Every framework class that is ever named at run time (aspect classes that
// observers subscribe by, persistent classes found by name) declares itself
// with X_CLASS, which gives it a static TClassInfo linked to its parent's.
// A TClass is a pointer to that record; two classes are the same class when
// the pointers are equal, and InheritsFrom walks the parent chain.
//
// Invariants: TObject::ClassInfo is the root and the only record without a
// parent; records are constant and live for the whole process.
//
// X_CLASS also names the class (TClassSelf) and its parent (inherited), so
// that the published-property section (Platform.TypInfo.h) can put the
// parent's properties before the class's own.

#include <string_view>

class TObject;
class TPropList;

struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;

    [[nodiscard]] constexpr bool InheritsFrom(const TClassInfo* ancestor) const {
        for (const TClassInfo* c = this; c != nullptr; c = c->Parent)
            if (c == ancestor)
                return true;
        return false;
    }
};

using TClass = const TClassInfo*;

// Declares the run-time class of Self, derived from Parent. Put it first in
// the class body; it leaves the access at private.
#define X_CLASS(Self, Parent)                                                                      \
public:                                                                                            \
    using TClassSelf = Self;                                                                       \
    using inherited = Parent;                                                                      \
    static constexpr TClassInfo ClassInfo{#Self, &Parent::ClassInfo};                              \
    [[nodiscard]] TClass ClassType() const override { return &ClassInfo; }                         \
                                                                                                   \
private:

// The root of every framework object. Objects are freed with delete (the
// owner's job) unless a descendant says they are reference counted.
class TObject {
public:
    static constexpr TClassInfo ClassInfo{"TObject", nullptr};

    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    [[nodiscard]] virtual TClass ClassType() const { return &ClassInfo; }
    [[nodiscard]] std::string_view ClassName() const { return ClassType()->Name; }
    [[nodiscard]] bool InheritsFrom(TClass ancestor) const {
        return ClassType()->InheritsFrom(ancestor);
    }
    // Appends the published properties of the object's class to list, the
    // ancestors' first. TObject publishes none; X_PUBLISHED_BEGIN overrides
    // it (Platform.TypInfo.h), and readers go through GetPropList.
    virtual void GetPublishedProps(TPropList& list) const { (void)list; }
};

template <class T> [[nodiscard]] constexpr TClass ClassOf() { return &T::ClassInfo; }
