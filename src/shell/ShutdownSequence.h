#pragma once
// The shutdown of TaviPaste once the shell's own parts have stopped, in order: the login helper
// told, bookmarked folders let go, remote configuration, clipboard and screen monitoring stopped,
// the program's values and every setting written, and the history saved; the user is told how
// many items are lost when it cannot be. The quit's last log line is its outcome. GUI thread.

#include "shell/ShellSeams.h"

class TaviPBManager;
class TaviSettings;

class ShutdownSequence {
public:
    ShutdownSequence(TaviPBManager &pbManager, TaviSettings &settings);

    void run();
    // The quit's last line: its outcome. "History saved" only when the history is in the store's
    // own file.
    static void logOutcome(bool saved, int unsavedItems, const ShellSeams::StoreAtQuit &store);

private:
    // The history could not be written at quit: says how many items are lost.
    static void tellUnsavedItems(int count);

    TaviPBManager &m_pbManager;
    TaviSettings &m_settings;
};
