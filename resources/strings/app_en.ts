<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="App.name">
        <source>TaviPaste</source>
        <translation>TaviPaste</translation>
    </message>
    <message id="App.noDisplay">
        <source>TaviPaste needs an X11 display and could not open one (in a Wayland session, XWayland must be running).</source>
        <translation>TaviPaste needs an X11 display and could not open one (in a Wayland session, XWayland must be running).</translation>
    </message>
    <message id="App.alreadyRunning">
        <source>TaviPaste is already running.</source>
        <translation>TaviPaste is already running.</translation>
    </message>
    <message id="App.alreadyRunningPanelShown">
        <source>TaviPaste is already running, so its quick-paste panel is shown instead.</source>
        <translation>TaviPaste is already running, so its quick-paste panel is shown instead.</translation>
    </message>
    <message id="App.commandLine.description">
        <source>Keeps the history of the clipboard and gives any of it back through a quick-paste panel, the tray menu, digit hot keys and a color bar at the side of the screen. Started again while it runs, it shows its quick-paste panel.</source>
        <translation>Keeps the history of the clipboard and gives any of it back through a quick-paste panel, the tray menu, digit hot keys and a color bar at the side of the screen. Started again while it runs, it shows its quick-paste panel.</translation>
    </message>
    <message id="App.commandLine.help">
        <source>Shows this help and exits.</source>
        <translation>Shows this help and exits.</translation>
    </message>
    <message id="App.commandLine.version">
        <source>Shows the version and exits.</source>
        <translation>Shows the version and exits.</translation>
    </message>
</context>
</TS>
