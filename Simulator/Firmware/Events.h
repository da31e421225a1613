// Events and task priority levels. A signalled notify event is queued; the
// queue is dispatched whenever the current level is below an event's level:
// at once when the signal comes from below it, else when the level drops
// (RestoreTPL, or the end of the notification that is running). Each
// notification runs at its event's level, higher levels first, in signal
// order within a level.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Uefi.h>

namespace sim {

class EventSystem {
public:
  // Called around each notification, e.g. to log it or look at the machine.
  using NotifyObserver = std::function<void(EFI_EVENT event, EFI_TPL tpl, bool entering)>;

  EFI_TPL Current() const { return current_; }
  bool InNotification() const { return depth_ > 0; }

  EFI_STATUS Create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, void *context,
                    EFI_EVENT *event);
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Signal(EFI_EVENT event);
  // Queues every event first, then dispatches, as a protocol installation
  // signals all its registrations under one lock.
  void SignalAll(const std::vector<EFI_EVENT> &events);
  bool Exists(EFI_EVENT event) const;

  // Both return false, changing nothing, for a change in the wrong direction.
  bool Raise(EFI_TPL tpl, EFI_TPL &previous);
  bool Restore(EFI_TPL tpl);

  void SetNotifyObserver(NotifyObserver observer) { observer_ = std::move(observer); }
  std::string EventName(EFI_EVENT event) const;

private:
  struct Event {
    unsigned number;
    uint32_t type;
    EFI_TPL tpl;
    EFI_EVENT_NOTIFY function;
    void *context;
    bool pending = false;
    uint64_t signalOrder = 0;
  };

  Event *Lookup(EFI_EVENT event) const;
  void Queue(Event &event);
  Event *NextPendingAbove(EFI_TPL level) const;
  void DispatchAbove(EFI_TPL level);

  std::vector<std::unique_ptr<Event>> events_;
  EFI_TPL current_ = TPL_APPLICATION;
  unsigned depth_ = 0;
  unsigned eventCount_ = 0;
  uint64_t signals_ = 0;
  NotifyObserver observer_;
};

} // namespace sim
