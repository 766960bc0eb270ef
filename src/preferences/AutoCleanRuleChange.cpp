/*
 * Guards changes to the auto-clean rule. propose first counts what the rule in force would delete
 * now (zero when no rule is in force), then counts the same under the proposed rule. decide gets
 * the difference and either stores the change at once or asks through a destructive alert.
 * m_pending stays set through the whole asynchronous chain and is cleared by finish on every
 * ending path, so a second proposal made meanwhile is restored.
 */
#include "preferences/AutoCleanRuleChange.h"

#include "core/Alert.h"
#include "core/TaviSettings.h"
#include "platform/Strings.h"

#include <QPointer>

AutoCleanRuleChange::AutoCleanRuleChange(TaviPBManager &manager, TaviSettings &settings, QObject *parent)
    : QObject(parent),
      m_manager(manager),
      m_settings(settings)
{
}

AutoCleanRuleChange::Rule AutoCleanRuleChange::storedRule(const TaviSettings &settings)
{
    Rule rule;
    rule.type = settings.clearType();
    // A stored count of zero or less reads as 1.
    rule.keep = std::max(1, settings.historyKeepLastCount());
    rule.options.includeSticky = settings.autoCleanIncludeSticky();
    rule.options.includeNotes = settings.autoCleanIncludeNote();
    rule.options.includeLock = settings.autoCleanIncludeLock();
    rule.options.includeCustom = settings.autoCleanIncludeCustom();
    return rule;
}

void AutoCleanRuleChange::propose(const Rule &rule, bool enabled, std::function<void()> store,
                                  std::function<void()> restore)
{
    // Without auto-clean nothing is deleted; one question at a time.
    if (!enabled) {
        store();
        return;
    }
    // Another change is still being asked about, so this one is undone.
    if (m_pending) {
        restore();
        return;
    }
    m_pending = true;
    const QPointer<AutoCleanRuleChange> self(this);
    // `before` is the count under the rule in force. An empty value means counting failed, and
    // then the stored rule is shown again. The counts answer later, so the object may be gone by
    // then.
    const auto proposed = [self, rule, store, restore](std::optional<qsizetype> before) {
        if (!self)
            return;
        if (!before) {
            self->finish();
            restore();
            return;
        }
        self->m_manager.countAutoClean(rule, [self, before, store, restore](std::optional<qsizetype> after) {
            if (!self)
                return;
            if (!after) {
                self->finish();
                restore();
                return;
            }
            // For example, 10 items under the rule in force and 25 under the proposed one give 15
            // more. A proposed rule deleting 5 gives -5, which is stored without asking.
            self->decide(*after - *before, store, restore);
        });
    };
    // A rule already in force (and readable) deletes its own items at the next clean anyway.
    const bool inForce = m_settings.enableAutoCleanHistory() && !m_settings.unreadableAutoCleanSetting();
    // An unreadable stored setting counts as no rule in force, so `before` is 0 and every item the
    // new rule deletes counts as more.
    if (inForce)
        m_manager.countAutoClean(storedRule(m_settings), proposed);
    else
        proposed(qsizetype(0));
}

void AutoCleanRuleChange::decide(qsizetype more, const std::function<void()> &store,
                                 const std::function<void()> &restore)
{
    if (more <= 0) {
        finish();
        store();
        return;
    }
    // "1 item" versus "2 items".
    const char *unit = more == 1 ? "Settings.General.Unit.Items.singular" : "Settings.General.Unit.Items.plural";
    const QPointer<AutoCleanRuleChange> self(this);
    showDestructiveAlert(L("Category.Alert.Warning.title"),
                         L("Settings.General.AutoClean.WillDelete.message").arg(QString::number(more), L(unit)),
                         L("Settings.General.AutoClean.Change"), L("Category.Alert.NO"), nullptr,
                         [self, store, restore](ModalResponse response) {
                             // finish only runs while the object exists, but store or restore runs
                             // either way.
                             if (self)
                                 self->finish();
                             // Only the first button ("Change") stores the rule. Any other
                             // response restores it.
                             if (response == ModalResponse::alertFirstButtonReturn)
                                 store();
                             else
                                 restore();
                         });
}

void AutoCleanRuleChange::finish() { m_pending = false; }
