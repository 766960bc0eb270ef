#include "history/DragOut.h"

#include "capture/TaviPBManager.h"
#include "shell/AppActivation.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace DragOut {

namespace {

// While a drag's items are read: the pointer shows that the program works, and its moves reach no
// window, so that the list does not take them for a selection dragged over its rows.
class PendingDrag : public QObject {
public:
    // Goes with the window it started from, if the read never ends before it.
    explicit PendingDrag(QObject *source) : QObject(source)
    {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        qApp->installEventFilter(this);
    }
    ~PendingDrag() override { QApplication::restoreOverrideCursor(); }

    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::MouseMove; }
};

QPointer<PendingDrag> g_pending;
bool g_dragging = false;

} // namespace

void start(QWidget *source, TaviPBManager &manager, const QList<PBItem> &items,
           const std::optional<PBCategory> &category)
{
    if (items.isEmpty() || g_pending || g_dragging)
        return;
    g_pending = new PendingDrag(source);
    const QPointer<QWidget> from(source);
    manager.mimeDataForDrag(items, category, [from](std::unique_ptr<QMimeData> mime) {
        delete g_pending;
        // A button let go meanwhile ended the gesture before the drag could start: nothing drops.
        if (!mime || !from || !(QApplication::mouseButtons() & Qt::LeftButton))
            return;
        auto *drag = new QDrag(from);
        drag->setMimeData(mime.release());
        g_dragging = true;
        drag->exec(Qt::CopyAction);
        g_dragging = false;
        // Whatever the drop did, the program under the pointer stays in front.
        AppActivation::hide();
        AppActivation::unhideWithoutActivation();
    });
}

bool isReading() { return g_pending; }

bool isDragging() { return g_dragging; }

} // namespace DragOut
