<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="Note.Edit.PlaceholderString">
        <source>Write your note here…</source>
        <translation>Write your note here…</translation>
    </message>
    <message id="Category.Alert.IncludeNotes">
        <source>Clear the notes too</source>
        <translation>Clear the notes too</translation>
    </message>
    <message id="Open.NoProgram.title">
        <source>Nothing Could Open It</source>
        <translation>Nothing Could Open It</translation>
    </message>
    <message id="Open.NoBrowser">
        <source>No web browser is installed, so the link could not be opened. Install a browser and try again.</source>
        <translation>No web browser is installed, so the link could not be opened. Install a browser and try again.</translation>
    </message>
    <message id="Open.NoMailProgram">
        <source>No e-mail program is installed, so the message could not be started. Install one and try again.</source>
        <translation>No e-mail program is installed, so the message could not be started. Install one and try again.</translation>
    </message>
    <message id="Open.NoFileManager">
        <source>No file manager is installed, so the file’s folder could not be shown.</source>
        <translation>No file manager is installed, so the file’s folder could not be shown.</translation>
    </message>
    <message id="Open.NoProgram.OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
