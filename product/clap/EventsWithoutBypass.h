#pragma once

#include <clap/clap.h>

#include <cstdint>
#include <optional>

namespace Quill::Clap
{

// The bypass switch's ID: the one the framework's VST3 wrapper gives its own ('byps').
constexpr clap_id bypassId = 0x62797073;

inline bool isBypassEvent (const clap_event_header* event)
{
    return event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE
           && reinterpret_cast<const clap_event_param_value*> (event)->param_id == bypassId;
}

// A block's input events as the wrapper, which knows no bypass switch, may see them. One scan
// finds the switch's newest value; a list without it is handed on untouched. Otherwise the view
// walks on from its last answer, since the wrapper reads in order: the block's events are read
// once, not once per index asked.
class EventsWithoutBypass
{
public:
    explicit EventsWithoutBypass (const clap_input_events* input) : all (input)
    {
        const auto n = all->size (all);
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto* event = all->get (all, i);
            if (isBypassEvent (event))
                bypass = reinterpret_cast<const clap_event_param_value*> (event)->value >= 0.5;
            else
                ++count;
        }
        total = n;
        view.ctx = this;
        view.size = size;
        view.get = get;
    }

    EventsWithoutBypass (const EventsWithoutBypass&) = delete;
    EventsWithoutBypass& operator= (const EventsWithoutBypass&) = delete;

    const clap_input_events* list() const { return count == total ? all : &view; }

    // The switch's last value in this block, if the block sets it.
    std::optional<bool> bypassValue() const { return bypass; }

private:
    static uint32_t size (const clap_input_events* list) { return static_cast<const EventsWithoutBypass*> (list->ctx)->count; }

    static const clap_event_header* get (const clap_input_events* list, uint32_t index)
    {
        auto& self = *static_cast<EventsWithoutBypass*> (const_cast<void*> (list->ctx));
        if (index < self.nextIndex)
            self.nextSource = self.nextIndex = 0;
        for (; self.nextSource < self.total; ++self.nextSource)
        {
            const auto* event = self.all->get (self.all, self.nextSource);
            if (isBypassEvent (event))
                continue;
            if (self.nextIndex == index)
                return event;
            ++self.nextIndex;
        }
        return nullptr;
    }

    const clap_input_events* all;
    clap_input_events view {};
    uint32_t total = 0;
    uint32_t count = 0;
    std::optional<bool> bypass;
    // Where the walk stands: the event at nextSource or after it that is no bypass event has the
    // index nextIndex in the view.
    uint32_t nextSource = 0;
    uint32_t nextIndex = 0;
};

} // namespace Quill::Clap
