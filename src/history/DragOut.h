#pragma once
// Dragging history items out to other programs: the items carry what a copy-out of them would put
// on the clipboard (one MIME entry per stored type), with the copy action, and the program steps
// aside afterwards so the window under the drop stays in front. The items are read whole off the
// GUI thread first: the formats a drag offers are fixed as it starts, and follow from the stored
// data. GUI thread.

#include "core/PBCategory.h"
#include "core/PBItem.h"

#include <QList>

#include <optional>

class QWidget;
class TaviPBManager;

namespace DragOut {

// Reads the items on the copy-out queue (the pointer busy meanwhile) and returns; then, with the
// button still held, runs the drag and steps aside. Nothing starts when an item cannot be read
// (the user is told by the copy-out), when the button was let go meanwhile, or while another
// drag is read or runs. `category` is the list the items are dragged from.
void start(QWidget *source, TaviPBManager &manager, const QList<PBItem> &items,
           const std::optional<PBCategory> &category);
// Whether a drag's items are being read, and whether a drag runs.
bool isReading();
bool isDragging();

} // namespace DragOut
