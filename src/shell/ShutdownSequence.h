#pragma once
// The shutdown of TaviPaste once the shell's own parts have stopped, in order: the login helper
// told, bookmarked folders let go, remote configuration, clipboard and screen monitoring stopped,
// the program's values and every setting written, and the history saved; the user is told how
// many items are lost when it cannot be, in a dialog when they quit, else at the next start. The
// quit's last log line is its outcome. GUI thread.

#include "shell/ShellSeams.h"

class TaviPBManager;
class TaviSettings;

class ShutdownSequence {
public:
    ShutdownSequence(TaviPBManager &pbManager, TaviSettings &settings);

    // Whether the user asked to quit (and may be told in a dialog), or the session or a signal
    // ends the program (and nobody may be there to read one).
    enum class Attendance { UserQuit, Unattended };
    // False when the history could not be saved.
    bool run(Attendance attendance);
    // The quit's last line: its outcome. "History saved" only when the history is in the store's
    // own file.
    static void logOutcome(bool saved, int unsavedItems, const ShellSeams::StoreAtQuit &store);
    // Keeps what a quit could not tell in a dialog for the next start to tell.
    static void tellAtNextStart(TaviSettings &settings, const ShellSeams::StoreAtQuit &store, int unsavedItems);

private:
    TaviPBManager &m_pbManager;
    TaviSettings &m_settings;
};
