// Process-wide progress counters reported through one callback.
#include "zm/zm.h"

namespace {

// total is the steps of the current stage, current the steps done, users the number of Begin calls
// sharing the slot, and message the text sent with the first step.
struct CounterSlot {
    int total;
    int current;
    int users;
    const char* message;
};

struct Counters {
    CounterSlot slots[zmCounterMax];
    zmCounterCallback callback = nullptr;
    void* userData = nullptr;
};

Counters& counters()
{
    // One table for the whole process, zero-initialised on first use.
    static Counters table{};
    return table;
}

bool validId(int id) { return id >= 0 && id < zmCounterMax; }

}  // namespace

// Callback and user data are replaced together; only the previous callback is returned.
zmCounterCallback zmCounterSetCallback(void* userData, zmCounterCallback callback)
{
    Counters& c = counters();
    zmCounterCallback previous = c.callback;
    c.callback = callback;
    c.userData = userData;
    return previous;
}

int zmCounterBegin(const char* text)
{
    Counters& c = counters();
    // Without a callback no slot is taken, and id -1 makes every later counter call return at
    // once.
    if (!c.callback)
        return -1;
    for (int id = 0; id < zmCounterMax; ++id) {
        CounterSlot& slot = c.slots[id];
        // A slot in use that has not started counting is shared.
        if (slot.users == 0 || slot.current == 0) {
            // The first user announces the slot with progress -1 and its text; later sharers join
            // without a call.
            if (++slot.users == 1)
                c.callback(id, c.userData, text, -1);
            return id;
        }
    }
    return -1;
}

void zmCounterTotal(int id, int total, const char* message)
{
    Counters& c = counters();
    if (!validId(id) || !c.callback || c.slots[id].users == 0)
        return;
    c.slots[id].message = message;
    c.slots[id].total = total;
    // A new total starts the stage again from step 0.
    c.slots[id].current = 0;
}

int zmCounterInc(int id)
{
    Counters& c = counters();
    // 1 is returned whenever nothing is counted; otherwise the callback's answer is passed back.
    if (!validId(id) || !c.callback)
        return 1;
    CounterSlot& slot = c.slots[id];
    if (slot.users == 0 || slot.total <= 0)
        return 1;
    const char* text = slot.current == 0 ? slot.message : nullptr;
    slot.current++;
    // Progress is in thousandths: the 50th of 200 steps gives 250.
    int progress = int(slot.current * 1000.0 / slot.total);
    // Wrapping to 0 at the last step lets Begin share the slot again and makes the next Inc resend
    // the message.
    if (slot.current >= slot.total)
        slot.current = 0;
    return c.callback(id, c.userData, text, progress);
}

void zmCounterEnd(int id)
{
    Counters& c = counters();
    if (!validId(id) || !c.callback)
        return;
    CounterSlot& slot = c.slots[id];
    if (slot.users == 1) {
        // The last user sends 1001 as progress and clears the slot; a shared slot only loses one
        // user.
        c.callback(id, c.userData, nullptr, 1001);
        slot = CounterSlot{};
    } else if (slot.users > 1) {
        slot.users--;
    }
}
