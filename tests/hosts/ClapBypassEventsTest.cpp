// The CLAP entry's view of a block's input events without the bypass switch's, which the wrapper
// does not know: the same events in the same order, the switch's last value, and the host's list
// read once per block however the wrapper walks the view.

#include "product/clap/EventsWithoutBypass.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

using Quill::Clap::bypassId;
using Quill::Clap::EventsWithoutBypass;

// A host's event list that counts how often it is read.
struct CountingList
{
    std::vector<clap_event_param_value> events;
    mutable int reads = 0;
    clap_input_events list { this, size, get };

    void add (clap_id id, double value)
    {
        clap_event_param_value e {};
        e.header = { sizeof (e), (uint32_t) events.size(), CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        e.value = value;
        events.push_back (e);
    }

    static uint32_t size (const clap_input_events* l) { return (uint32_t) static_cast<const CountingList*> (l->ctx)->events.size(); }
    static const clap_event_header* get (const clap_input_events* l, uint32_t i)
    {
        const auto& self = *static_cast<const CountingList*> (l->ctx);
        ++self.reads;
        return i < self.events.size() ? &self.events[i].header : nullptr;
    }
};

std::vector<clap_id> idsSeen (const clap_input_events& view)
{
    std::vector<clap_id> ids;
    for (uint32_t i = 0; i < view.size (&view); ++i)
        ids.push_back (reinterpret_cast<const clap_event_param_value*> (view.get (&view, i))->param_id);
    return ids;
}

TEST (ClapBypassEvents, ListWithoutTheSwitchIsHandedOnUntouched)
{
    CountingList host;
    host.add (1, 0.5);
    host.add (2, 0.25);
    const EventsWithoutBypass events (&host.list);
    EXPECT_EQ (events.list(), &host.list);
    EXPECT_EQ (events.bypassValue(), std::nullopt);
}

TEST (ClapBypassEvents, KeepsTheOthersInOrderAndTheSwitchsLastValue)
{
    CountingList host;
    host.add (bypassId, 1.0);
    host.add (1, 0.5);
    host.add (bypassId, 0.0);
    host.add (2, 0.25);
    host.add (3, 0.75);
    host.add (bypassId, 1.0);
    const EventsWithoutBypass events (&host.list);
    EXPECT_EQ (idsSeen (*events.list()), (std::vector<clap_id> { 1, 2, 3 }));
    EXPECT_EQ (events.bypassValue(), std::optional<bool> (true));
    EXPECT_EQ (events.list()->get (events.list(), 3), nullptr);
    // Asked out of order, it still answers right.
    EXPECT_EQ (reinterpret_cast<const clap_event_param_value*> (events.list()->get (events.list(), 0))->param_id, 1u);
    EXPECT_EQ (reinterpret_cast<const clap_event_param_value*> (events.list()->get (events.list(), 2))->param_id, 3u);
    EXPECT_EQ (reinterpret_cast<const clap_event_param_value*> (events.list()->get (events.list(), 1))->param_id, 2u);
}

// The wrapper reads each event, and each next one's time, in order: a block of many events costs
// a few reads per event, not a scan of the list per event.
TEST (ClapBypassEvents, ReadsTheHostsListOncePerBlock)
{
    constexpr int count = 2000;
    CountingList host;
    host.add (bypassId, 1.0);
    for (int i = 0; i < count; ++i)
        host.add ((clap_id) (100 + i), 0.5);
    const EventsWithoutBypass events (&host.list);
    const auto* view = events.list();
    for (uint32_t i = 0; i < view->size (view); ++i)
    {
        view->get (view, i);
        if (i + 1 < view->size (view))
            view->get (view, i + 1);
    }
    EXPECT_LE (host.reads, 4 * (count + 1));
}

} // namespace
