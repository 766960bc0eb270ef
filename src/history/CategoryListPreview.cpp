/*
 * Shows a popover preview of the one selected row of the history list. previewRow checks that the
 * selection is exactly that row, the list is visible and no sheet of the list's window is open;
 * showPreviewFor then picks a content controller by the item's primary category. Link and file
 * previews are built from the listed item at once. Text, image and other previews first read the
 * whole item, and decode its image, on the model's queue, then return to the GUI thread. A request
 * counter, raised by each preview and by placeBesideList, drops any result that arrives after a
 * later request. The popover and the content controllers are made on first use, the controllers
 * with the popover passed to them.
 */
#include "history/CategoryListPreview.h"

#include "capture/TaviPBManager.h"
#include "history/CategoryListModel.h"
#include "history/CategoryListTableView.h"
#include "history/FilePreviewViewController.h"
#include "history/ImagePreviewViewController.h"
#include "history/LinkContentViewController.h"
#include "history/PreviewPopover.h"
#include "history/TextContentViewController.h"
#include "history/WindowPlacement.h"
#include "platform/Analytics.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"

#include <QApplication>
#include <QPointer>

CategoryListPreview::CategoryListPreview(QWidget &list, TaviPBManager &manager, CategoryListModel &model,
                                         CategoryListTableView &table)
    : m_list(list),
      m_manager(manager),
      m_model(model),
      m_table(table)
{
}

// The popover is only made on first use, so it may still be null here, and deleting null does
// nothing.
CategoryListPreview::~CategoryListPreview() { delete m_popover; }

void CategoryListPreview::previewRow(int row)
{
    const QList<int> rows = m_table.selectedRows();
    // A preview needs exactly one selected row, and it must be the row asked for: row 3 with rows
    // {3, 5} selected shows nothing, and so does row 3 while row 4 is selected.
    if (row < 0 || rows.size() != 1 || rows.first() != row || !m_list.isVisible())
        return;
    // A sheet the list opened stands where the preview would.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->parentWidget() == m_list.window())
        return;
    // When the row's page is not in memory, this reads the item from the store on the GUI thread.
    // A row out of range gives a null item, which the uuid check below turns away.
    const PBItem item = m_model.item(row);
    if (item.uuid().isNull())
        return;
    showPreviewFor(item, row);
}

void CategoryListPreview::showPreviewFor(const PBItem &item, int row)
{
    const auto primary = item.primaryCategory();
    const PBDefaultCategory kind = primary ? primary->type() : PBDefaultCategory::unknown;
    Analytics::trackEvent(QStringLiteral("SingleClick_Preview"), {{QStringLiteral("type"), rawValue(kind)}});
    // Each preview takes a new number. A read that finishes later shows its result only if
    // m_request still holds that number, so a later preview or placeBesideList voids it.
    const quint64 request = ++m_request;
    const QPointer<QWidget> list(&m_list);
    CategoryListPreview *const self = this;
    TaviPBManager *store = &m_manager;
    // Whole items (their stored representations) and decoded images are read off the GUI thread;
    // what arrives after the selection moved on is dropped.
    const auto whenCurrent = [list, self, request](auto show) {
        return [list, self, request, show](auto &&...args) {
            if (list && self->m_request == request)
                show(args...);
        };
    };
    // Text and image/other items are read whole off the GUI thread. Links and files show at once
    // from the listed item. The remaining kinds get no preview.
    switch (kind) {
    case PBDefaultCategory::text: {
        const auto show = whenCurrent([self, row](const PBItem &full) {
            // A whole item without a data provider shows no preview.
            if (!full.dataProvider())
                return;
            self->textContentViewController()->configure(*full.dataProvider());
            self->showInPopover(self->textContentViewController(), row);
        });
        // Runs on the model's serial queue, which the model waits for when it goes. The result is
        // posted back to the main queue, where the wrapper decides whether it is still wanted.
        m_model.readAsync([store, item, show] {
            const PBItem full = store->loadFullItem(item);
            MainQueue::async([show, full] { show(full); });
        });
        return;
    }
    case PBDefaultCategory::link:
        // The link preview shows the listed item's represented text, or an empty string when it
        // has no provider.
        linkContentViewController()->configure(item.dataProvider() ? item.dataProvider()->representedText()
                                                                   : QString());
        showInPopover(linkContentViewController(), row);
        return;
    case PBDefaultCategory::image:
    case PBDefaultCategory::file:
    case PBDefaultCategory::note:
    case PBDefaultCategory::other: {
        if (!item.dataProvider())
            return;
        // A file is previewed from its URL without a read of the store, whatever its category
        // kind.
        if (const auto *file = item.dataProvider()->as<PBFileItemProvider>()) {
            filePreviewViewController()->configure(file->url());
            showInPopover(filePreviewViewController(), row);
            return;
        }
        const bool other = item.dataProvider()->is<PBOtherItemProvider>();
        // Past this point only image and other providers remain; a note with any other provider
        // gets no preview.
        if (!other && !item.dataProvider()->is<PBImageItemProvider>())
            return;
        // A decoded image takes precedence. An "other" item whose data does not decode falls back
        // to a text preview. An image that does not decode is only logged.
        const auto show = whenCurrent([self, row, other](const PBItem &full, const QImage &image) {
            if (!image.isNull()) {
                self->imagePreviewViewController()->configure(image);
                self->showInPopover(self->imagePreviewViewController(), row);
            } else if (other && full.dataProvider()) {
                self->textContentViewController()->configure(*full.dataProvider());
                self->showInPopover(self->textContentViewController(), row);
            } else {
                LOG_INFO("showPreview(anchor:)", QStringLiteral("A copied image does not decode; no preview"));
            }
        });
        m_model.readAsync([store, item, show] {
            const PBItem full = store->loadFullItem(item);
            // Decoding happens on the queue too, so a large image does not hold up the GUI thread.
            const QImage image =
                full.dataProvider()
                    ? ImagePreviewViewController::decodeForPreview(full.dataProvider()->accosicatedData().toByteArray())
                    : QImage();
            MainQueue::async([show, full, image] { show(full, image); });
        });
        return;
    }
    case PBDefaultCategory::all:
    case PBDefaultCategory::custom:
    case PBDefaultCategory::email:
    case PBDefaultCategory::unknown: return;
    }
}

QRect CategoryListPreview::globalRowRect(int row) const
{
    // visualRect is in viewport coordinates; it is mapped to global coordinates because the
    // popover is anchored on the screen.
    const QRect local = m_table.visualRect(m_model.index(row));
    return QRect(m_table.viewport()->mapToGlobal(local.topLeft()), local.size());
}

void CategoryListPreview::showInPopover(QWidget *content, int row)
{
    if (!m_list.isVisible())
        return;
    // The popover is anchored at the row and also gets the list window's frame.
    contentPopover()->show(content, globalRowRect(row), m_list.window()->frameGeometry());
}

void CategoryListPreview::close()
{
    if (m_popover && m_popover->isVisible())
        m_popover->close();
}

void CategoryListPreview::placeBesideList(QWidget *window)
{
    // A preview still being read is not shown either.
    ++m_request;
    close();
    WindowPlacement::placeBeside(window, &m_list);
}

PreviewPopover *CategoryListPreview::contentPopover()
{
    // Made on first use and kept; the content controllers below are made with it, so it comes into
    // being before any of them.
    if (!m_popover)
        m_popover = new PreviewPopover;
    return m_popover;
}

TextContentViewController *CategoryListPreview::textContentViewController()
{
    if (!m_textPreview)
        m_textPreview = new TextContentViewController(contentPopover());
    return m_textPreview;
}

LinkContentViewController *CategoryListPreview::linkContentViewController()
{
    if (!m_linkPreview)
        m_linkPreview = new LinkContentViewController(contentPopover());
    return m_linkPreview;
}

FilePreviewViewController *CategoryListPreview::filePreviewViewController()
{
    if (!m_filePreview)
        m_filePreview = new FilePreviewViewController(contentPopover());
    return m_filePreview;
}

ImagePreviewViewController *CategoryListPreview::imagePreviewViewController()
{
    if (!m_imagePreview)
        m_imagePreview = new ImagePreviewViewController(contentPopover());
    return m_imagePreview;
}

// True for the popover, and for any widget whose parent chain reaches the list's window, the
// window itself included. A sheet opened with that window as its parent counts; an unrelated
// top-level window does not.
bool CategoryListPreview::ownsWindow(const QWidget *candidate) const
{
    if (!candidate)
        return false;
    if (candidate == m_popover)
        return true;
    for (const QWidget *parent = candidate; parent; parent = parent->parentWidget()) {
        if (parent == m_list.window())
            return true;
    }
    return false;
}
