// An auto-reset event that other processes open by name: a process-shared mutex and condition
// variable in a small shared-memory object.
#pragma once

#include <memory>
#include <string>

class NamedEvent {
  public:
    // Creates the event, not signalled, under a system-wide name ("/WritepipeServer", see
    // GlobalObjectName). A leftover object of that name from a run that did not end cleanly is
    // replaced. The object is 0660 for root and the kestrel group where that group exists.
    // Null on failure, with error set to the errno.
    static std::unique_ptr<NamedEvent> Create(const std::string& name, int& error);
    // Opens an event that another process created; fails (ENOENT) while it does not exist or
    // its creator has not finished setting it up.
    static std::unique_ptr<NamedEvent> Open(const std::string& name, int& error);
    // The creator's object removes the name; an opener's only unmaps.
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Signals the event: one waiter, present or the next to come, takes the signal.
    void Set();
    // Waits up to timeoutMs (negative: without limit) for the signal and takes it, so the
    // event is not signalled afterwards. False when the time ran out.
    bool Wait(int timeoutMs);

    struct Shared; // the shared-memory layout, private to the implementation

  private:
    NamedEvent(Shared* shared, std::string name, bool owner);

    Shared* shared;
    std::string name;
    bool owner;
};
