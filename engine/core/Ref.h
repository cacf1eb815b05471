#pragma once
// Weak references to scene objects and components.
//
// Every object and component is a `Trackable`. A `Ref<T>` points at one through a small shared
// block that the target clears when it is removed, so a stored reference reads as absent from
// then on instead of dangling. Single-threaded by design: the count is not atomic.

#include <cstdint>
#include <type_traits>
#include <utility>

namespace engine {

class Trackable;

struct RefBlock {
    Trackable* target = nullptr;  ///< null once the target is removed
    uint32_t   count  = 0;        ///< references holding the block, the target's own included
};

class Trackable {
public:
    Trackable() = default;
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable();

    RefBlock* refBlock() const;

private:
    mutable RefBlock* block_ = nullptr;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    Ref(T& target) { reset(&target); }
    Ref(const Ref& other) : block_(other.block_) { retain(); }
    Ref(Ref&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) { reset(other.get()); }
    ~Ref() { release(); }

    Ref& operator=(const Ref& other) {
        if (this != &other) { release(); block_ = other.block_; retain(); }
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) { release(); block_ = std::exchange(other.block_, nullptr); }
        return *this;
    }
    Ref& operator=(T* target) { reset(target); return *this; }
    Ref& operator=(std::nullptr_t) { reset(nullptr); return *this; }

    /// The target, or null when none was set or it has been removed.
    T* get() const { return block_ && block_->target ? static_cast<T*>(block_->target) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    const RefBlock* block() const { return block_; }  ///< the shared block, to prefetch it; null when none was set
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

    void reset(T* target) {
        release();
        if (target) { block_ = static_cast<const Trackable*>(target)->refBlock(); retain(); }
    }

private:
    void retain() { if (block_) ++block_->count; }
    void release() {
        if (block_ && --block_->count == 0) delete block_;
        block_ = nullptr;
    }
    RefBlock* block_ = nullptr;
};

}  // namespace engine
