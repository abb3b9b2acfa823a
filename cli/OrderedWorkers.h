#pragma once
// Work on numbered items spread over threads, with the results taken in
// their order: items 0 .. count-1 are made by `threads` workers at once and
// handed to the calling thread one by one, 0 first.
//
//     RunOrdered<Text>(count, threads, 2,
//         [&] { return [reader = ...](size_t index, Text& item) { ... }; },
//         [&](Text& item) { write(item); return true; });
//
// makeWork() is called once on each worker thread and gives that thread's
// work(index, item), which may keep state of its own (a reader, a buffer)
// between the items it makes. consume(item) runs on the calling thread, in
// index order, as soon as the item is made; returning false ends the run
// early (the items being made are made, and dropped). At most
// threads * itemsPerThread items are made or held at once: a worker waits
// while the item after the last one taken is that far behind, and the item
// objects are reused from one index to the next, so the buffers in them
// keep their room.
//
// An exception thrown by makeWork or work stops the run: the workers end
// and the first such exception is thrown again by RunOrdered, once every
// worker has ended. So is one thrown by consume.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon::cli {

template <class Item, class MakeWork, class Consume>
void RunOrdered(size_t count, int threads, size_t itemsPerThread, MakeWork makeWork, Consume consume)
{
    const size_t workers = size_t(std::max(threads, 1));
    const size_t ringSize = workers * std::max<size_t>(itemsPerThread, 1);
    struct Slot {
        Item item;
        bool made = false;
    };
    std::vector<Slot> ring(ringSize);
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextClaim = 0;    // the next index a worker takes
    size_t nextTaken = 0;    // the next index consume gets
    bool stop = false;
    std::exception_ptr failure;

    auto worker = [&] {
        try {
            auto work = makeWork();
            for (;;) {
                size_t index = 0;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || (nextClaim < count && nextClaim < nextTaken + ringSize); });
                    if (stop)
                        return;
                    index = nextClaim++;
                }
                Slot& slot = ring[index % ringSize];
                work(index, slot.item);
                {
                    std::lock_guard lock(mutex);
                    slot.made = true;
                }
                changed.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : pool)
            t.join();
    };
    try {
        for (size_t t = 0; t < workers; ++t)
            pool.emplace_back(worker);
        while (nextTaken < count) {
            Slot& slot = ring[nextTaken % ringSize];
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return slot.made || failure; });
                if (!slot.made)
                    break;
            }
            const bool more = consume(slot.item);
            {
                std::lock_guard lock(mutex);
                slot.made = false;
                ++nextTaken;
            }
            changed.notify_all();
            if (!more)
                break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quillon::cli
