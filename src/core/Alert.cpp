/*
 * Every alert goes through ask. ask gives the request to the installed responder when one is set;
 * otherwise it runs a modal QMessageBox. Either way it calls the completion before returning.
 * runDialog builds the box: plain-text texts, an icon chosen by style, an accept button and an
 * optional reject button, the default and escape buttons, and the accessory placed into the box's
 * grid. After exec, runDialog detaches the accessory so that the box's destruction does not delete
 * it. askToDiscard depends on the completion being called synchronously.
 */
#include "core/Alert.h"

#include "platform/Strings.h"
#include "platform/WindowGroup.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
// A function-local static, so the responder exists on first use. It stays empty until
// setAlertResponder is called.
std::function<ModalResponse(const AlertRequest &)> &responder()
{
    static std::function<ModalResponse(const AlertRequest &)> instance;
    return instance;
}

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::informational: return QMessageBox::Information;
    case AlertStyle::critical: return QMessageBox::Critical;
    case AlertStyle::warning: break;
    }
    // warning, and anything the switch does not return for, gets the Warning icon.
    return QMessageBox::Warning;
}

// The accessory goes under the texts, in their column, and the buttons move down below it.
void placeAccessory(QMessageBox &box, QWidget *accessory)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *buttons = box.findChild<QDialogButtonBox *>(QStringLiteral("qt_msgbox_buttonbox"));
    // The box's internal parts are found by their object names. When the layout is not a grid or
    // the button box is not in it, the accessory is simply appended to the layout.
    const int at = grid && buttons ? grid->indexOf(buttons) : -1;
    if (at < 0) {
        box.layout()->addWidget(accessory);
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    int textColumn = 0;
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")); label && grid->indexOf(label) >= 0) {
        int labelRow = 0, labelRowSpan = 0, labelColumnSpan = 0;
        grid->getItemPosition(grid->indexOf(label), &labelRow, &textColumn, &labelRowSpan, &labelColumnSpan);
    }
    // Removing the button box frees its cell for the accessory. For example, with buttons at row 2
    // of a three-column grid and the label in column 1, the accessory takes row 2, columns 1–2,
    // and the buttons go to row 3.
    grid->removeWidget(buttons);
    grid->addWidget(accessory, row, textColumn, 1, grid->columnCount() - textColumn);
    grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
}

ModalResponse runDialog(const AlertRequest &request)
{
    QMessageBox box;
    // Texts may come from a server or a user's data: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.messageText);
    box.setInformativeText(request.informativeText);
    // The informative label gets its own plain-text format, separate from the main text.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setIcon(iconFor(request.alertStyle));
    QPushButton *first = box.addButton(request.firstButtonTitle, QMessageBox::AcceptRole);
    QPushButton *second = nullptr;
    if (request.secondButtonTitle)
        second = box.addButton(*request.secondButtonTitle, QMessageBox::RejectRole);
    // A destructive alert defaults to the second (cancel) button. Escape picks the second button
    // when there is one, so closing the box answers with it.
    box.setDefaultButton(second && request.destructive ? second : first);
    box.setEscapeButton(second ? second : first);

    // A QPointer, so an accessory deleted while the dialog is open is not touched afterwards.
    QPointer<QWidget> accessory = request.accessoryView;
    if (accessory)
        placeAccessory(box, accessory);
    // Above the program's windows (a tip shown before it included), as a question to answer now.
    WindowGroup::keepAboveOwnWindows(&box);
    box.exec();
    if (accessory) {
        accessory->hide();
        // Unparenting keeps the caller's widget alive when the box is destroyed on return.
        accessory->setParent(nullptr);
    }
    // Any outcome other than a click on the second button counts as the first button.
    return second && box.clickedButton() == second ? ModalResponse::alertSecondButtonReturn
                                                   : ModalResponse::alertFirstButtonReturn;
}

void ask(const AlertRequest &request, const std::function<void(ModalResponse)> &completion)
{
    // The copy keeps the running responder alive even if it calls setAlertResponder during the
    // call.
    const auto answer = responder();
    const ModalResponse response = answer ? answer(request) : runDialog(request);
    if (completion)
        completion(response);
}
} // namespace

void showAlert(const QString &messageText, const QString &informativeText, const QString &firstButtonTitle,
               const std::optional<QString> &secondButtonTitle, QWidget *accessoryView, AlertStyle alertStyle,
               const std::function<void(ModalResponse)> &completion)
{
    ask({messageText, informativeText, firstButtonTitle, secondButtonTitle, accessoryView, alertStyle}, completion);
}

void showDestructiveAlert(const QString &messageText, const QString &informativeText, const QString &destroyButtonTitle,
                          const QString &cancelButtonTitle, QWidget *accessoryView,
                          const std::function<void(ModalResponse)> &completion)
{
    ask({messageText, informativeText, destroyButtonTitle, cancelButtonTitle, accessoryView, AlertStyle::warning, true},
        completion);
}

bool askToDiscard(const QString &informativeText)
{
    bool discard = false;
    // The lambda sets discard before showDestructiveAlert returns, because ask calls the
    // completion synchronously.
    showDestructiveAlert(
        L("Category.Alert.Warning.title"), informativeText, L("Note.Alert.Discard"), L("Category.Alert.NO"), nullptr,
        [&discard](ModalResponse response) { discard = response == ModalResponse::alertFirstButtonReturn; });
    return discard;
}

void setAlertResponder(std::function<ModalResponse(const AlertRequest &)> responder_)
{
    // An empty function brings back the real dialog.
    responder() = std::move(responder_);
}
