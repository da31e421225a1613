/*
 * Keeps the events and the current priority level, and runs notifications synchronously inside the
 * call that lets them go. Signal and SignalAll mark events pending; they and Restore then go
 * through DispatchAbove, which picks one event at a time until none above the given level is left.
 * A notification may call back in here, so dispatching can nest and each pass searches the list
 * anew.
 */
#include "Simulator/Firmware/Events.h"

#include <algorithm>

namespace sim {

// Compares addresses without reading through the handle, so an unknown one gives null.
EventSystem::Event *EventSystem::Lookup(EFI_EVENT event) const {
  for (const auto &entry : events_) {
    if (entry.get() == event)
      return entry.get();
  }
  return nullptr;
}

bool EventSystem::Exists(EFI_EVENT event) const {
  return Lookup(event) != nullptr;
}

EFI_STATUS EventSystem::Create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void *context,
                               EFI_EVENT *event) {
  if (event == nullptr)
    return EFI_INVALID_PARAMETER;
  // Timers and wait events need a clock and WaitForEvent, which this
  // firmware does not model.
  if (type != 0 && type != EVT_NOTIFY_SIGNAL)
    return EFI_UNSUPPORTED;
  if (type == EVT_NOTIFY_SIGNAL) {
    // A notification runs above the level of applications, never above
    // the highest level.
    if (function == nullptr || tpl <= TPL_APPLICATION || tpl > TPL_HIGH_LEVEL) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // Each event has its own allocation, so its handle stays valid while the vector grows. The
  // number only counts up, so a closed event's name is not given to a later one.
  events_.push_back(std::make_unique<Event>(Event{++eventCount_, type, tpl, function, context}));
  *event = events_.back().get();
  return EFI_SUCCESS;
}

EFI_STATUS EventSystem::Close(EFI_EVENT event) {
  if (Lookup(event) == nullptr)
    return EFI_INVALID_PARAMETER;
  std::erase_if(events_, [&](auto &entry) { return entry.get() == event; });
  return EFI_SUCCESS;
}

// A signal to an event already queued is absorbed: it runs once.
void EventSystem::Queue(Event &event) {
  if (event.type == EVT_NOTIFY_SIGNAL && !event.pending) {
    event.pending = true;
    event.signalOrder = ++signals_;
  }
}

EFI_STATUS EventSystem::Signal(EFI_EVENT event) {
  Event *target = Lookup(event);
  if (target == nullptr)
    return EFI_INVALID_PARAMETER;
  Queue(*target);
  // An event at or below the current level stays pending until a later dispatch.
  DispatchAbove(current_);
  return EFI_SUCCESS;
}

void EventSystem::SignalAll(const std::vector<EFI_EVENT> &events) {
  for (EFI_EVENT event : events) {
    if (Event *target = Lookup(event))
      Queue(*target);
  }
  DispatchAbove(current_);
}

bool EventSystem::Raise(EFI_TPL tpl, EFI_TPL &previous) {
  previous = current_;
  if (tpl < current_ || tpl > TPL_HIGH_LEVEL)
    return false;
  current_ = tpl;
  return true;
}

bool EventSystem::Restore(EFI_TPL tpl) {
  if (tpl > current_)
    return false;
  DispatchAbove(tpl);
  return true;
}

EventSystem::Event *EventSystem::NextPendingAbove(EFI_TPL level) const {
  Event *next = nullptr;
  for (const auto &entry : events_) {
    if (!entry->pending || entry->tpl <= level)
      continue;
    // With events pending at levels 8, 16 and 16, the level 16 event signalled first wins.
    if (next == nullptr || entry->tpl > next->tpl ||
        (entry->tpl == next->tpl && entry->signalOrder < next->signalOrder)) {
      next = entry.get();
    }
  }
  return next;
}

// Runs every queued notification above `level`, then leaves the level there.
void EventSystem::DispatchAbove(EFI_TPL level) {
  while (Event *next = NextPendingAbove(level)) {
    // Cleared before the call, so a signal from within the function queues another run.
    next->pending = false;
    // Copied out because the function may close its own event, which frees *next.
    const EFI_TPL tpl = next->tpl;
    const EFI_EVENT_NOTIFY function = next->function;
    void *const context = next->context;
    EFI_EVENT const event = next;
    current_ = tpl;
    ++depth_;
    if (observer_)
      observer_(event, tpl, true);
    function(event, context);
    if (observer_)
      observer_(event, tpl, false);
    --depth_;
  }
  current_ = level;
}

std::string EventSystem::EventName(EFI_EVENT event) const {
  if (event == nullptr)
    return "NULL";
  const Event *target = Lookup(event);
  return target == nullptr ? "event#?" : "event#" + std::to_string(target->number);
}

} // namespace sim
