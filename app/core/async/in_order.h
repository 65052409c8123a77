#pragma once

#include "app/core/async/task.h"
#include "app/core/async/wake_signal.h"

#include <cstdint>
#include <set>
#include <utility>

namespace vesk {

// Serves operations one at a time, in the order in which they asked (a connection that answers
// requests strictly in turn, a store whose calls must not overtake each other). Loop thread
// only; it must outlive the operations that use it.
class InOrder {
public:
  // This caller's turn; it ends when the Turn goes.
  class Turn {
  public:
    Turn(Turn&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (m_owner) m_owner->finish(m_owner->m_serving);
    }

  private:
    friend class InOrder;
    explicit Turn(InOrder* owner) : m_owner(owner) {}
    InOrder* m_owner;
  };

  InOrder() = default;
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  // Waits until every caller that asked before has had its turn. A caller that goes away while
  // it waits gives its turn up.
  Task<Turn> next() {
    Ticket ticket(this, m_nextTicket++);
    while (ticket.number != m_serving) co_await m_turn.wait();
    ticket.owner = nullptr; // from here the Turn ends it
    co_return Turn(this);
  }

private:
  struct Ticket {
    InOrder* owner;
    std::uint64_t number;
    Ticket(InOrder* o, std::uint64_t n) : owner(o), number(n) {}
    ~Ticket() {
      if (owner) owner->finish(number);
    }
  };

  void finish(std::uint64_t ticket) {
    if (ticket != m_serving) {
      m_givenUp.insert(ticket);
      return;
    }
    ++m_serving;
    while (m_givenUp.erase(m_serving) > 0) ++m_serving;
    m_turn.wakeAll();
  }

  std::uint64_t m_nextTicket = 0;
  std::uint64_t m_serving = 0;
  std::set<std::uint64_t> m_givenUp; // tickets whose callers went away before their turn
  WakeSignal m_turn;
};

} // namespace vesk
