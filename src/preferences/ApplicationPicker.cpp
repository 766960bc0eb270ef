/*
 * A dialog for choosing installed applications by name. The constructor builds a search field, a
 * multi-select list and the buttons, then hands the reading of desktop entries to a worker queue.
 * The worker drops entries hidden from menus and ids already listed, sorts the rest by name and
 * posts them back to the main queue. There the rows are added, m_loaded is set and the filter is
 * applied again. filter hides rows that do not match the typed text. accept gathers the paths of
 * the visible selected rows, while "Other File…" takes paths from the chooseFile callback and
 * accepts with them directly.
 */
#include "preferences/ApplicationPicker.h"

#include "platform/DesktopEntries.h"
#include "platform/DispatchQueue.h"
#include "platform/Strings.h"

#include <QApplication>
#include <QCollator>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each row keeps its .desktop file path under this role, and accept reads it back from there.
constexpr int kPathRole = Qt::UserRole + 1;

// Tries the entry's icon first, as a file when its path is absolute and as a theme name otherwise.
// Next comes the generic executable theme icon, and last the style's file icon.
QIcon iconOf(const DesktopEntry &entry)
{
    QIcon icon;
    if (!entry.icon.isEmpty())
        icon = QFileInfo(entry.icon).isAbsolute() ? QIcon(entry.icon) : QIcon::fromTheme(entry.icon);
    // Also reached when the entry names no icon, or when the file or theme gives nothing for that
    // name.
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : icon;
}

} // namespace

ApplicationPicker::ApplicationPicker(DesktopEntries &installed, const QStringList &listed,
                                     std::function<QStringList()> chooseFile, QWidget *parent)
    : QDialog(parent),
      m_chooseFile(std::move(chooseFile))
{
    setObjectName(QStringLiteral("ApplicationPicker"));
    setWindowTitle(L("Settings.Blacklist.Picker.title"));
    searchField = new QLineEdit(this);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setPlaceholderText(L("Settings.Blacklist.Picker.search"));
    searchField->setClearButtonEnabled(true);
    applicationList = new QListWidget(this);
    applicationList->setObjectName(QStringLiteral("applicationList"));
    // Several applications can be selected, and accept adds each of them.
    applicationList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    applicationList->setIconSize(QSize(32, 32));
    applicationList->setUniformItemSizes(true);
    applicationList->setSpacing(1);
    // "Other File…" apart at the start; the dialog's own buttons where the desktop puts them.
    otherFileButton = new QPushButton(L("Settings.Blacklist.Picker.other"), this);
    otherFileButton->setObjectName(QStringLiteral("otherFileButton"));
    // Keeps Enter going to the Add button, which is made the default below, even while this button
    // has focus.
    otherFileButton->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    addButton = buttons->addButton(L("Settings.Blacklist.Picker.add"), QDialogButtonBox::AcceptRole);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setDefault(true);
    // Stays disabled until the selection handler sees at least one selected row.
    addButton->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(searchField);
    layout->addWidget(applicationList, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(otherFileButton);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    resize(420, 480);

    connect(searchField, &QLineEdit::textChanged, this, &ApplicationPicker::filter);
    connect(applicationList, &QListWidget::itemSelectionChanged, this,
            [this] { addButton->setEnabled(!applicationList->selectedItems().isEmpty()); });
    // Activating a row accepts the whole selection, not only the activated row.
    connect(applicationList, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &ApplicationPicker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Sets m_chosen from the chosen files and calls QDialog::accept directly. The override would
    // rebuild m_chosen from the list selection and lose these files.
    connect(otherFileButton, &QPushButton::clicked, this, [this] {
        if (!m_chooseFile)
            return;
        const QStringList files = m_chooseFile();
        // A cancelled file dialog returns an empty list, and then the picker stays open.
        if (files.isEmpty())
            return;
        m_chosen = files;
        QDialog::accept();
    });

    // The folders of applications are read on a worker; the rows come back here.
    const QPointer<ApplicationPicker> self(this);
    // The worker reads `installed` through this pointer, so that DesktopEntries object must
    // outlive the job.
    DesktopEntries *entries = &installed;
    GlobalQueue::async([self, entries, listed] {
        QList<DesktopEntry> shown;
        for (const DesktopEntry &entry : entries->applications()) {
            if (!entry.hiddenFromMenus && !listed.contains(entry.id))
                shown.append(entry);
        }
        // Case-insensitive collation sorts "apple", "Banana", "cherry" in that order, where plain
        // code-point order would put "Banana" first.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(shown.begin(), shown.end(),
                  [&](const DesktopEntry &a, const DesktopEntry &b) { return collator.compare(a.name, b.name) < 0; });
        // The sorted entries are copied to the main queue, and only that step touches the widgets.
        MainQueue::async([self, shown] {
            // The dialog may have been closed and destroyed while the worker ran; its rows are
            // then dropped.
            if (!self)
                return;
            for (const DesktopEntry &entry : shown) {
                auto *item = new QListWidgetItem(iconOf(entry), entry.name, self->applicationList);
                item->setData(kPathRole, entry.path);
                // The tooltip holds the desktop id, which filter also searches.
                item->setToolTip(entry.id);
            }
            self->m_loaded = true;
            // Text typed while loading is applied to the newly added rows.
            self->filter();
        });
    });
}

void ApplicationPicker::filter()
{
    // Trimmed text; an empty search shows every row.
    const QString typed = searchField->text().trimmed();
    for (int row = 0; row < applicationList->count(); ++row) {
        QListWidgetItem *item = applicationList->item(row);
        // A row stays visible when its name or its id contains the text, ignoring case. For
        // example, "fire" keeps a row named "Firefox".
        item->setHidden(!typed.isEmpty() && !item->text().contains(typed, Qt::CaseInsensitive)
                        && !item->toolTip().contains(typed, Qt::CaseInsensitive));
    }
}

// Rows that were selected and then hidden by filtering are skipped. When nothing visible is
// selected, the dialog stays open.
void ApplicationPicker::accept()
{
    m_chosen.clear();
    for (const QListWidgetItem *item : applicationList->selectedItems()) {
        if (!item->isHidden())
            m_chosen.append(item->data(kPathRole).toString());
    }
    if (!m_chosen.isEmpty())
        QDialog::accept();
}
