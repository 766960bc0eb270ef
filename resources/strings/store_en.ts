<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="Store.Problem.title">
        <source>Clipboard history problem</source>
        <translation>Clipboard history problem</translation>
    </message>
    <message id="Store.Problem.OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="Store.Problem.Damaged">
        <source>Your clipboard history could not be opened because its file is damaged. The file was kept at %1 and a new, empty history was started.</source>
        <translation>Your clipboard history could not be opened because its file is damaged. The file was kept at %1 and a new, empty history was started.</translation>
    </message>
    <message id="Store.Problem.DamagedNotMoved">
        <source>Your clipboard history at %1 could not be opened and could not be moved aside. It was left as it is; copies made now are kept only until TaviPaste quits.</source>
        <translation>Your clipboard history at %1 could not be opened and could not be moved aside. It was left as it is; copies made now are kept only until TaviPaste quits.</translation>
    </message>
    <message id="Store.Problem.NewerVersion">
        <source>Your clipboard history at %1 was saved by a newer version of TaviPaste and was left untouched. Update TaviPaste to use it; copies made now are kept only until TaviPaste quits.</source>
        <translation>Your clipboard history at %1 was saved by a newer version of TaviPaste and was left untouched. Update TaviPaste to use it; copies made now are kept only until TaviPaste quits.</translation>
    </message>
    <message id="Store.Problem.Unwritable">
        <source>TaviPaste cannot write its clipboard history in %1. Copies made now are kept only until TaviPaste quits.</source>
        <translation>TaviPaste cannot write its clipboard history in %1. Copies made now are kept only until TaviPaste quits.</translation>
    </message>
    <message id="Store.Problem.Busy">
        <source>Your clipboard history at %1 is in use by another program and could not be opened in time. It was left as it is; copies made now are kept only until TaviPaste quits. Close the other program and start TaviPaste again to use your history.</source>
        <translation>Your clipboard history at %1 is in use by another program and could not be opened in time. It was left as it is; copies made now are kept only until TaviPaste quits. Close the other program and start TaviPaste again to use your history.</translation>
    </message>
    <message id="Store.Problem.Unreadable">
        <source>Your clipboard history at %1 could not be read just now. It was left as it is; copies made now are kept only until TaviPaste quits. Start TaviPaste again to use your history.</source>
        <translation>Your clipboard history at %1 could not be read just now. It was left as it is; copies made now are kept only until TaviPaste quits. Start TaviPaste again to use your history.</translation>
    </message>
    <message id="Store.Problem.Replaced">
        <source>Another program replaced your clipboard history file %1 while TaviPaste was running (a backup being restored or a file-sync tool can do this). Your history as it was, with everything copied since, is kept in %2, and TaviPaste saves there until it quits. The file that now stands at %1 was left untouched, and TaviPaste opens it when it next starts. To go on with the history kept in %2 instead, quit TaviPaste and move that file to %1.</source>
        <translation>Another program replaced your clipboard history file %1 while TaviPaste was running (a backup being restored or a file-sync tool can do this). Your history as it was, with everything copied since, is kept in %2, and TaviPaste saves there until it quits. The file that now stands at %1 was left untouched, and TaviPaste opens it when it next starts. To go on with the history kept in %2 instead, quit TaviPaste and move that file to %1.</translation>
    </message>
    <message id="Store.Problem.Removed">
        <source>Another program removed your clipboard history file %1 while TaviPaste was running. Your history as it was, with everything copied since, is kept in %2, and TaviPaste saves there until it quits; when it next starts, it begins a new, empty history at %1. To go on with the history kept in %2 instead, quit TaviPaste and move that file to %1.</source>
        <translation>Another program removed your clipboard history file %1 while TaviPaste was running. Your history as it was, with everything copied since, is kept in %2, and TaviPaste saves there until it quits; when it next starts, it begins a new, empty history at %1. To go on with the history kept in %2 instead, quit TaviPaste and move that file to %1.</translation>
    </message>
    <message id="Store.Problem.ReplacedLastRun">
        <source>While TaviPaste last ran, another program replaced your clipboard history file %1 (a backup being restored or a file-sync tool can do this). Your history as it was then, with everything copied in that session, is kept in %2; the history open now is the file that replaced it. To go back to the kept history, quit TaviPaste and move %2 to %1.</source>
        <translation>While TaviPaste last ran, another program replaced your clipboard history file %1 (a backup being restored or a file-sync tool can do this). Your history as it was then, with everything copied in that session, is kept in %2; the history open now is the file that replaced it. To go back to the kept history, quit TaviPaste and move %2 to %1.</translation>
    </message>
    <message id="Store.Problem.RemovedLastRun">
        <source>While TaviPaste last ran, another program removed your clipboard history file %1. Your history as it was then, with everything copied in that session, is kept in %2, and a new, empty history was started. To go back to the kept history, quit TaviPaste and move %2 to %1.</source>
        <translation>While TaviPaste last ran, another program removed your clipboard history file %1. Your history as it was then, with everything copied in that session, is kept in %2, and a new, empty history was started. To go back to the kept history, quit TaviPaste and move %2 to %1.</translation>
    </message>
    <message id="Crash.LastRun.title">
        <source>TaviPaste stopped unexpectedly the last time it ran</source>
        <translation>TaviPaste stopped unexpectedly the last time it ran</translation>
    </message>
    <message id="Crash.LastRun.HistoryIntact">
        <source>Your clipboard history is intact: everything TaviPaste had saved is there. A copy made in the last moment before it stopped may be missing.</source>
        <translation>Your clipboard history is intact: everything TaviPaste had saved is there. A copy made in the last moment before it stopped may be missing.</translation>
    </message>
    <message id="Crash.LastRun.HistoryNotOpened">
        <source>Your clipboard history could not be opened as it was; the next message says what became of it.</source>
        <translation>Your clipboard history could not be opened as it was; the next message says what became of it.</translation>
    </message>
</context>
</TS>
