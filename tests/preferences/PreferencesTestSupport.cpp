/*
 * Shared fixture and input helpers for the preference pane tests. The fixture registers the
 * preference scenes with the shell's manager and settings before launching the shell, and its
 * destructor resets the preferences window controller. AnsweredAlerts answers every alert while it
 * lives.
 */
#include "PreferencesTestSupport.h"

#include "core/TaviSettings.h"
#include "preferences/PreferencesScenes.h"
#include "preferences/PreferencesWindowViewController.h"
#include "preferences/ValueStepperField.h"
#include "shell/AppDelegate.h"

#include <QLineEdit>
#include <QTest>

PreferencesFixture::PreferencesFixture(const QStringList &texts)
{
    PreferencesScenes::registerAll(*shell.manager, TaviSettings::shared());
    delegate = &shell.launchWith(texts);
}

PreferencesFixture::~PreferencesFixture() { resetPreferencesWindowController(); }

void typeInto(ValueStepperField *field, const QString &text, bool finish)
{
    QLineEdit *edit = field->lineEdit();
    // Select-all then Backspace empties the field, so the typed text replaces whatever was there.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
    if (finish)
        QTest::keyClick(edit, Qt::Key_Return);
}

AnsweredAlerts::AnsweredAlerts(ModalResponse response)
{
    setAlertResponder([this, response](const AlertRequest &request) {
        requests.append(request);
        return response;
    });
}

AnsweredAlerts::~AnsweredAlerts() { setAlertResponder({}); }
