#pragma once
// A value that start-up is still making on a thread of its own: whoever reads it waits for that
// one load, never for the others. A value given directly (tests, services built by hand) is
// there at once. Readers on several threads share one load; the value never changes after it has
// arrived, so reading it takes no lock.
//
// A load that start-up holds back until it is wanted carries the call that lets it go: the first
// read before the value has arrived makes that call, then waits as any read does.
//
// Only the threads of commands, workers and page pictures read these values; the window thread
// never does.

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace velkora {

template <class T>
class Awaited {
public:
    Awaited() : Awaited(T{}) {}
    Awaited(T value) { set(std::move(value)); }  // NOLINT(google-explicit-constructor): given at once
    explicit Awaited(std::shared_future<T> load, std::function<void()> wanted = {})
        : load_(std::move(load)), wanted_(std::move(wanted)) {}

    Awaited& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Waits for the load, letting a held one go first.
    const T& get() const {
        if (wanted_ && !ready()) wanted_();
        return load_.get();
    }

    // Whether the value has arrived.
    bool ready() const { return load_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    void set(T value) {
        std::promise<T> given;
        given.set_value(std::move(value));
        load_ = given.get_future().share();
        wanted_ = nullptr;
    }

    std::shared_future<T> load_;
    std::function<void()> wanted_;
};

// An engine that may be absent, read like the shared pointer it holds; every read waits for the
// load.
template <class T>
class AwaitedEngine {
public:
    using Pointer = std::shared_ptr<const T>;

    AwaitedEngine() = default;
    AwaitedEngine(Pointer engine) : value_(std::move(engine)) {}  // NOLINT(google-explicit-constructor)
    explicit AwaitedEngine(std::shared_future<Pointer> load, std::function<void()> wanted = {})
        : value_(std::move(load), std::move(wanted)) {}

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
