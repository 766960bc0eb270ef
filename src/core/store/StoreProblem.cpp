/*
 * Picks the user's explanation for a store problem from its kind and fills in the store's path or
 * where its file or history now is.
 */
#include "core/store/StoreProblem.h"

#include "platform/Strings.h"

QString StoreProblem::message() const
{
    switch (kind) {
    case Kind::Damaged:
        // An empty aside path means the move failed, so the text names the file where it still
        // stands.
        if (movedAsidePath.isEmpty())
            return Strings::text("Store.Problem.DamagedNotMoved").arg(path);
        return Strings::text("Store.Problem.Damaged").arg(movedAsidePath);
    case Kind::Foreign:
        if (movedAsidePath.isEmpty())
            return Strings::text("Store.Problem.ForeignNotMoved").arg(path);
        return Strings::text("Store.Problem.Foreign").arg(path, movedAsidePath);
    case Kind::NewerVersion: return Strings::text("Store.Problem.NewerVersion").arg(path);
    case Kind::Unwritable: return Strings::text("Store.Problem.Unwritable").arg(path);
    case Kind::Busy: return Strings::text("Store.Problem.Busy").arg(path);
    case Kind::Unreadable: return Strings::text("Store.Problem.Unreadable").arg(path);
    case Kind::Replaced: return Strings::text("Store.Problem.Replaced").arg(path, movedAsidePath);
    case Kind::Removed: return Strings::text("Store.Problem.Removed").arg(path, movedAsidePath);
    }
    // Reached only for a value outside the enum; it gives an empty text.
    return {};
}

// Only Replaced and Removed have their own wording for the next start; every other kind reads as
// message() does.
QString StoreProblem::messageAtNextStart() const
{
    switch (kind) {
    case Kind::Replaced: return Strings::text("Store.Problem.ReplacedLastRun").arg(path, movedAsidePath);
    case Kind::Removed: return Strings::text("Store.Problem.RemovedLastRun").arg(path, movedAsidePath);
    default: return message();
    }
}
