#pragma once

// Detaches chosen handlers of a dataset for the guard's life and attaches them
// again when it ends, also when an exception leaves the scope:
//
//   {
//       Data::HandlerGuard guard(posts, {Data::Event::BeforeScroll, Data::Event::AfterScroll});
//       posts.edit();
//       posts.setValue("Body", html);
//       posts.post();          // no nested leave-and-load while storing
//   }                          // both handlers are back
//
// Guards nest: each restores what was attached when it was made.
#include "TableDataset.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace Data {

class HandlerGuard {
public:
    HandlerGuard(TableDataset &dataset, std::initializer_list<Event> events) : m_dataset(&dataset)
    {
        for (Event e : events) {
            m_saved.emplace_back(e, std::move(dataset.handler(e)));
            dataset.handler(e) = nullptr;
        }
    }
    ~HandlerGuard() { restore(); }
    HandlerGuard(const HandlerGuard &) = delete;
    HandlerGuard &operator=(const HandlerGuard &) = delete;

    // Attaches the handlers again before the scope ends.
    void restore()
    {
        if (!m_dataset)
            return;
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            m_dataset->handler(it->first) = std::move(it->second);
        m_saved.clear();
        m_dataset = nullptr;
    }

private:
    TableDataset *m_dataset;
    std::vector<std::pair<Event, TableDataset::Handler>> m_saved;
};
}
