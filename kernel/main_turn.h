// The main loop's turn.
//
// Screens, device values and their caches, the write queue, the canvas,
// the error box and the system-menu words belong to the main loop. A few
// threads do such work themselves: the line-graph thread's once-a-second
// check and the LAN-unit search and IP-set threads of the system menu.
// They do each step while they hold the turn, which the main loop holds
// for each of its passes, so that a step runs between two passes and sees
// what the last pass left. A thread that waits for the turn gets it
// before the next pass starts; a pass that blocks (an error that waits for
// a touch) holds those threads back until it ends.
//
// A long step (the line graph reading the card, or waiting for the SD
// writer to leave a logging area) lets passes run where it calls
// task_dispatch: there it yields the turn until one pass has run, and then
// looks again whether its screen is still shown.
//
// Every other thread hands its work to the main loop (a published frame,
// a posted event, an atomic flag) and takes no turn. Nothing in a pass
// waits for one of these threads. Header-only, as kernel/main_wake.h, so
// that every module and test that links a few modules can use it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The turn's state, under main_turn_lock. The lock and the condition are
// never destroyed: detached threads use them until the process is gone.
inline std::mutex& main_turn_lock = *new std::mutex;
inline std::condition_variable& main_turn_changed = *new std::condition_variable;
inline bool main_turn_held = false;
inline int main_turn_threads_waiting = 0;
inline bool main_turn_pass_waiting = false;
inline uint64_t main_turn_passes = 0;
// This thread holds the turn for a step.
inline thread_local bool main_turn_step_here = false;

// The main loop, before a pass: waits while a thread holds the turn or
// waits for it.
inline void take_main_turn_for_pass() {
    std::unique_lock<std::mutex> hold(main_turn_lock);
    main_turn_pass_waiting = true;
    main_turn_changed.wait(hold, [] { return !main_turn_held && main_turn_threads_waiting == 0; });
    main_turn_pass_waiting = false;
    main_turn_held = true;
    ++main_turn_passes;
    // A step that yielded waits for this pass to start.
    main_turn_changed.notify_all();
}

// A thread, before a step: waits for the pass that runs to end.
inline void take_main_turn() {
    std::unique_lock<std::mutex> hold(main_turn_lock);
    ++main_turn_threads_waiting;
    main_turn_changed.wait(hold, [] { return !main_turn_held; });
    --main_turn_threads_waiting;
    main_turn_held = true;
    main_turn_step_here = true;
}

// After a pass or a step.
inline void give_main_turn() {
    {
        std::lock_guard<std::mutex> hold(main_turn_lock);
        main_turn_held = false;
        main_turn_step_here = false;
    }
    main_turn_changed.notify_all();
}

// A step that holds the turn lets the main loop run one pass, when it
// waits for one, and takes the turn back before the next pass.
inline void yield_main_turn() {
    std::unique_lock<std::mutex> hold(main_turn_lock);
    main_turn_held = false;
    main_turn_step_here = false;
    const uint64_t seen = main_turn_passes;
    main_turn_changed.notify_all();
    main_turn_changed.wait(hold, [seen] { return main_turn_passes != seen || !main_turn_pass_waiting; });
    ++main_turn_threads_waiting;
    main_turn_changed.wait(hold, [] { return !main_turn_held; });
    --main_turn_threads_waiting;
    main_turn_held = true;
    main_turn_step_here = true;
}

// This thread holds the turn for a step (yield_main_turn may be called).
inline bool holds_main_turn() { return main_turn_step_here; }

// Runs `wait` (a sleep while a step waits for work the main loop does) with
// the turn given up when this thread holds it for a step, so that the
// passes go on meanwhile.
template <class WAIT>
inline void wait_without_main_turn(WAIT wait) {
    const bool step = holds_main_turn();
    if (step) give_main_turn();
    wait();
    if (step) take_main_turn();
}

// A thread's step: holds the turn from here to the end of the scope.
class MainTurn {
public:
    MainTurn() { take_main_turn(); }
    ~MainTurn() { give_main_turn(); }
    MainTurn(const MainTurn&) = delete;
    MainTurn& operator=(const MainTurn&) = delete;
};
