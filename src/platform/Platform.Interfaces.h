#pragma once
// Interfaces and interface references.
//
// An interface is an abstract class that derives virtually from IInterface,
// so an object that implements several interfaces has exactly one reference
// count. "Does this object support interface X" is answered by Supports,
// which asks the object's dynamic type (dynamic_cast), so it works from any
// interface or object pointer of the same object.
//
// TIntf<T> is the interface reference: it adds a reference when it takes a
// pointer and releases it when it lets go (intrusive counting). Whether a
// release frees the object is the object's decision (uncounted objects answer
// -1 and never die through a reference).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <utility>

struct TGUID {
    uint32_t D1;
    uint16_t D2;
    uint16_t D3;
    uint8_t D4[8];
    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

class IInterface {
public:
    virtual int32_t _AddRef() noexcept = 0;
    virtual int32_t _Release() noexcept = 0;

protected:
    virtual ~IInterface() = default;
    friend class TInterfaceDeleter;
};

template <class T> class TIntf {
public:
    TIntf() noexcept = default;
    TIntf(std::nullptr_t) noexcept {}
    TIntf(T* ptr) noexcept : FPtr(ptr) { Acquire(); }
    TIntf(const TIntf& other) noexcept : FPtr(other.FPtr) { Acquire(); }
    TIntf(TIntf&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    template <class U>
    TIntf(const TIntf<U>& other) noexcept : FPtr(other.Get()) {
        Acquire();
    }
    ~TIntf() { ReleaseRef(); }

    TIntf& operator=(TIntf other) noexcept {
        std::swap(FPtr, other.FPtr);
        return *this;
    }

    [[nodiscard]] T* Get() const noexcept { return FPtr; }
    T* operator->() const noexcept { return FPtr; }
    T& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }
    void Reset() noexcept { TIntf().Swap(*this); }
    void Swap(TIntf& other) noexcept { std::swap(FPtr, other.FPtr); }

    friend bool operator==(const TIntf& a, const TIntf& b) noexcept { return a.FPtr == b.FPtr; }
    friend bool operator==(const TIntf& a, std::nullptr_t) noexcept { return a.FPtr == nullptr; }

private:
    void Acquire() noexcept {
        if (FPtr)
            static_cast<IInterface*>(FPtr)->_AddRef();
    }
    void ReleaseRef() noexcept {
        if (T* p = std::exchange(FPtr, nullptr))
            static_cast<IInterface*>(p)->_Release();
    }
    T* FPtr = nullptr;
};

// The interface I of the object behind source, or null when it has none.
template <class I, class S> [[nodiscard]] I* SupportsPtr(S* source) noexcept {
    return source ? dynamic_cast<I*>(source) : nullptr;
}

template <class I, class S> [[nodiscard]] bool Supports(S* source) noexcept {
    return SupportsPtr<I>(source) != nullptr;
}

template <class I, class S> bool Supports(S* source, TIntf<I>& target) noexcept {
    target = SupportsPtr<I>(source);
    return static_cast<bool>(target);
}

template <class I, class S> [[nodiscard]] TIntf<I> AsIntf(const TIntf<S>& source) noexcept {
    return TIntf<I>(SupportsPtr<I>(source.Get()));
}
