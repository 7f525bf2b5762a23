#pragma once
// Method pointers ("procedure of object"): a code pointer and the object it
// runs on, comparable by both. Events and observer handlers are TMethods.
//
//   TMethod<void(IXNotification*)> h = MethodOf<&TMyForm::Changed>(form);
//   h(notification);             // calls form->Changed(notification)
//
// Two TMethods are equal when code and object are equal, so a handler can be
// detached by building the same method again. The object must derive from
// TObject (without virtual inheritance of TObject).

#include "Platform.Classes.h"

#include <utility>

template <class Signature> struct TMethod;

template <class R, class... Args> struct TMethod<R(Args...)> {
    using TCode = R (*)(TObject*, Args...);
    TCode Code = nullptr;
    TObject* Data = nullptr;

    R operator()(Args... args) const { return Code(Data, std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return Code != nullptr; }
    friend bool operator==(const TMethod&, const TMethod&) = default;
};

namespace MethodDetail {

template <auto M, class B, class R, class... Args> R Thunk(TObject* data, Args... args) {
    return (static_cast<B*>(data)->*M)(std::forward<Args>(args)...);
}

template <auto M, class C, class B, class R, class... Args>
TMethod<R(Args...)> Make(C* object, R (B::*)(Args...)) {
    B* base = object;
    return {&Thunk<M, B, R, Args...>, static_cast<TObject*>(base)};
}

} // namespace MethodDetail

template <auto M, class C> [[nodiscard]] auto MethodOf(C* object) {
    return MethodDetail::Make<M>(object, M);
}

// The plain event: a method told which object sent it.
using TNotifyEvent = TMethod<void(TObject*)>;
