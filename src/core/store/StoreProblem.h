#pragma once
// What the user is told when the history's file could not be used as it was found, or when
// another program replaced or removed it while it was open. Any thread.

#include <QString>

struct StoreProblem {
    enum class Kind { Damaged, Foreign, NewerVersion, Unwritable, Busy, Unreadable, Replaced, Removed };
    Kind kind;
    QString path;           // the store file
    QString movedAsidePath; // where a damaged or foreign file now is (empty when it could not be
                            // moved), or the history of a store whose file was replaced or removed
    QString detail;         // the underlying error's kind (storeFailureKind()), never its message
    int foundVersion = 0;

    // A plain-words explanation for the user.
    QString message() const;
    // The same, told at the next start of the program.
    QString messageAtNextStart() const;
};
