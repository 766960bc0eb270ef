#pragma once
// Peers for the tests against the real X server: xclip, xdotool and our own small peer program.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

class QWidget;

namespace X11Test {

// Runs a program to its end while our event loop keeps answering the X server (so it can read
// what we own). Returns its standard output; `ok` tells whether it exited with 0 in time.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {}, bool *ok = nullptr,
               int timeoutMs = 10000);

// Another program takes the clipboard with these bytes under one target (xclip stays as owner).
bool copyWithXclip(const QByteArray &target, const QByteArray &data);
// What another program reads from the clipboard for a target.
QByteArray pasteWithXclip(const QByteArray &target, bool *ok = nullptr);

// xdotool with these arguments, run to its end; whether it succeeded.
bool xdotool(const QStringList &arguments);
// Chords pressed one after another, and text typed, a little apart as a user's keys are.
bool keys(const QStringList &chords);
bool typeText(const QString &text);
// A point as xdotool's two arguments.
QStringList at(QPoint point);
// The window shown and exposed, once the window manager has mapped it: seconds on a loaded machine.
bool exposed(QWidget &window, int timeoutMs = 30000);
// Another program's window (its id as the peer prints it), active and holding the keyboard focus.
// xdotool's --sync promises neither: it gives up quietly after a while, and at once while no window
// has been active yet; and the window manager drops a request for a window it has not taken in.
bool activateOther(const QByteArray &window);
// Our window, active as a click on it makes it: once the window manager has taken it in (a
// window it has not is never activated), once it holds the keyboard focus, and once Qt knows.
bool activate(QWidget &window);

// The peer program (tests/x11/peer) in one of its modes, running until stopped.
class Peer {
public:
    explicit Peer(const QStringList &arguments);
    ~Peer();
    // Waits for a line of standard output that starts with `prefix`; returns the rest of it. The
    // limit is generous: a peer starting on a loaded machine can take seconds.
    QByteArray waitForLine(const QByteArray &prefix, int timeoutMs = 30000);
    // A line on its standard input.
    void writeLine(const QByteArray &line);
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QList<quint32> m_ownedWindows; // from its "OWNED:" lines
};

} // namespace X11Test
