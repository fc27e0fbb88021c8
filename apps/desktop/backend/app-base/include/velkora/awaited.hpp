#pragma once
// A value that start-up is still making on a thread of its own: whoever reads it waits for that
// one load, never for the others. A value given directly (tests, services built by hand) is
// there at once. Readers on several threads share one load; the value never changes after it has
// arrived, so reading it takes no lock.
//
// Only the threads of commands, workers and page pictures read these values; the window thread
// never does.

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <utility>

namespace velkora {

template <class T>
class Awaited {
public:
    Awaited() : Awaited(T{}) {}
    Awaited(T value) { set(std::move(value)); }  // NOLINT(google-explicit-constructor): given at once
    explicit Awaited(std::shared_future<T> load) : load_(std::move(load)) {}

    Awaited& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Waits for the load.
    const T& get() const { return load_.get(); }

    // Whether the value has arrived.
    bool ready() const { return load_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    void set(T value) {
        std::promise<T> given;
        given.set_value(std::move(value));
        load_ = given.get_future().share();
    }

    std::shared_future<T> load_;
};

// An engine that may be absent, read like the shared pointer it holds; every read waits for the
// load.
template <class T>
class AwaitedEngine {
public:
    using Pointer = std::shared_ptr<const T>;

    AwaitedEngine() = default;
    AwaitedEngine(Pointer engine) : value_(std::move(engine)) {}  // NOLINT(google-explicit-constructor)
    explicit AwaitedEngine(std::shared_future<Pointer> load) : value_(std::move(load)) {}

    AwaitedEngine& operator=(Pointer engine) {
        value_ = std::move(engine);
        return *this;
    }
    void reset() { value_ = Pointer(); }

    // A handle of its own, for a worker that keeps the engine alive while it works.
    const Pointer& shared() const { return value_.get(); }
    const T* get() const { return shared().get(); }
    const T& operator*() const { return *shared(); }
    const T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const AwaitedEngine& engine, std::nullptr_t) { return engine.get() == nullptr; }

    bool ready() const { return value_.ready(); }

private:
    Awaited<Pointer> value_;
};

}  // namespace velkora
