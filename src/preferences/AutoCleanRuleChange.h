#pragma once
// Asks before a change of the auto-clean rule that makes the next clean delete more items than
// the rule in force, saying how many, and stores the change only when the user agrees. The items
// are counted on the history's clear queue. GUI thread.

#include "capture/TaviPBManager.h"

#include <QObject>

#include <functional>

class TaviSettings;

class AutoCleanRuleChange : public QObject {
public:
    using Rule = TaviPBManager::AutoCleanRule;

    AutoCleanRuleChange(TaviPBManager &manager, TaviSettings &settings, QObject *parent = nullptr);

    static Rule storedRule(const TaviSettings &settings);

    // A change to the rule, with auto-clean on or off after it. `store` writes it; `restore` shows
    // the stored rule again when the user says no, the history cannot be counted, or another
    // change is still being asked about (one at a time).
    void propose(const Rule &rule, bool enabled, std::function<void()> store, std::function<void()> restore);
    bool isPending() const { return m_pending; }

private:
    // `more`: the items the change adds to the next clean.
    void decide(qsizetype more, const std::function<void()> &store, const std::function<void()> &restore);
    void finish();

    TaviPBManager &m_manager;
    TaviSettings &m_settings;
    bool m_pending = false;
};
