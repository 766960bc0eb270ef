// The real program read by a screen reader's client over AT-SPI (pyatspi): the panel, the color
// bar, Preferences and a history list name every control in words, with the right roles, the
// rows and the selection, as do the tour, the new-category window and every tab of Preferences;
// and a wheel rolled over Preferences' combo boxes changes no setting.

#include "EndToEndSupport.h"

#include "platform/Defaults.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace {

// Python interpreter that runs the tree-printing script; both tests skip unless it exists and can
// import pyatspi.
const QString kReader = QStringLiteral("/usr/bin/python3");

// One accessible object as the reader prints it on one JSON line; every field keeps its default
// when the line lacks that key.
struct Node {
    // Slash-separated position from the program's root, so a node's ancestors are exactly the
    // nodes whose path prefixes its own.
    QString path;
    QString role;
    QString name;
    QStringList labelledBy;
    QStringList states;
    // Count of direct children as reported, used to tell an empty filler from one holding
    // controls.
    int children = 0;
    // Screen rectangle; stays an empty QRect unless the line gave exactly four numbers.
    QRect extents;
    // Table row count, or -1 when the object reports none, so a check for two rows fails on
    // anything that is not a list.
    int rows = -1;
    // Indices of the selected rows, in the order printed.
    QList<int> selectedRows;

    bool isShowing() const { return states.contains(QStringLiteral("showing")); }
    // The trailing slash stops a sibling with a longer number from matching: "/0/1" is not an
    // ancestor of "/0/10/3", because "/0/1/" is not its prefix. A node is never inside itself.
    bool isIn(const Node &ancestor) const { return path.startsWith(ancestor.path + QLatin1Char('/')); }
};

// The program's tree as the reader prints it; empty while the program is not on the bus.
QList<Node> readTree(const QProcessEnvironment &environment)
{
    // The script is started with the program's bus name and a further argument, under the same
    // environment, so it reaches the same session bus.
    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.start(kReader, {QStringLiteral(TAVI_TESTS_DIR "/e2e/atspi_tree.py"), QStringLiteral("TaviPaste"),
                           QStringLiteral("5")});
    // An empty list means "not yet": every caller polls readTree inside waitUntil until its
    // condition holds.
    if (!reader.waitForStarted(5000))
        return {};
    // The result is ignored; after up to a minute whatever the script has printed so far is
    // parsed.
    waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 60000);
    QList<Node> nodes;
    for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
        // A blank or partial line parses to an empty object and is skipped, so a trailing newline
        // or cut-off output adds no node.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue;
        Node node;
        node.path = object.value(QStringLiteral("path")).toString();
        node.role = object.value(QStringLiteral("role")).toString();
        node.name = object.value(QStringLiteral("name")).toString();
        node.children = object.value(QStringLiteral("children")).toInt();
        for (const QJsonValue &label : object.value(QStringLiteral("labelledBy")).toArray())
            node.labelledBy.append(label.toString());
        for (const QJsonValue &state : object.value(QStringLiteral("states")).toArray())
            node.states.append(state.toString());
        const QJsonArray extents = object.value(QStringLiteral("extents")).toArray();
        // A malformed extents array leaves the rectangle empty, which reachable then treats as no
        // clipping.
        if (extents.size() == 4)
            node.extents = QRect(extents[0].toInt(), extents[1].toInt(), extents[2].toInt(), extents[3].toInt());
        // toInt(-1) keeps -1 when the key is missing or not a number.
        node.rows = object.value(QStringLiteral("rows")).toInt(-1);
        for (const QJsonValue &row : object.value(QStringLiteral("selectedRows")).toArray())
            node.selectedRows.append(row.toInt());
        nodes.append(node);
    }
    return nodes;
}

// First match in the reader's order, returned as a copy; a second control with the same role and
// name is never seen.
std::optional<Node> find(const QList<Node> &tree, const QString &role, const QString &name)
{
    for (const Node &node : tree)
        if (node.role == role && node.name == name)
            return node;
    return std::nullopt;
}

// Passes any name holding two letters in a row, in any script: "OK" and "Next" pass, "A", "1", "+"
// and "" fail.
bool inWords(const QString &name) { return name.contains(QRegularExpression(QStringLiteral("\\p{L}{2,}"))); }

// Every control under the window is named in words: a combo box by the label it is labelled by.
void expectNamedControls(const QList<Node> &tree, const Node &window)
{
    // Roles a user acts on or reads as content; fillers, panels, labels and images are not held to
    // the rule.
    static const QStringList controls{
        QStringLiteral("push button"),  QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"), QStringLiteral("text"),          QStringLiteral("password text"),
        QStringLiteral("combo box"),    QStringLiteral("spin button"),   QStringLiteral("slider"),
        QStringLiteral("list item"),    QStringLiteral("page tab"),      QStringLiteral("list")};
    // Collected over the whole tree first, so a combo box's child can be recognised whichever
    // order the two are printed in.
    QStringList comboBoxes;
    for (const Node &node : tree)
        if (node.role == QLatin1String("combo box"))
            comboBoxes.append(node.path);
    // Counts the controls actually judged, for the final check.
    int checked = 0;
    for (const Node &node : tree) {
        if (!node.isIn(window) || !controls.contains(node.role))
            continue;
        // A combo box's own list of choices is read with the combo box.
        if (comboBoxes.contains(node.path.section(QLatin1Char('/'), 0, -2)))
            continue;
        ++checked;
        // A combo box's own name is the choice it shows, so it is judged by its labelled-by names
        // instead, of which one must be in words.
        if (node.role == QLatin1String("combo box")) {
            EXPECT_TRUE(std::any_of(node.labelledBy.begin(), node.labelledBy.end(), inWords))
                << "a combo box showing \"" << node.name.toStdString() << "\" has no label at "
                << node.path.toStdString();
            continue;
        }
        EXPECT_TRUE(inWords(node.name)) << "a " << node.role.toStdString() << " named \"" << node.name.toStdString()
                                        << "\" at " << node.path.toStdString() << " in " << window.name.toStdString();
    }
    // A window read with none of these controls would otherwise pass without checking anything.
    EXPECT_GT(checked, 0) << window.name.toStdString();
}

// Matches a top-level role, "frame" or "window", by exact title; the first such node in order
// wins.
std::optional<Node> window(const QList<Node> &tree, const QString &name)
{
    for (const Node &node : tree)
        if ((node.role == QLatin1String("frame") || node.role == QLatin1String("window")) && node.name == name)
            return node;
    return std::nullopt;
}

// Where the pointer reaches the control: its extents cut by each of its ancestors'. A control
// of a page scrolled out of view is read as showing, at a place outside its window.
QRect reachable(const QList<Node> &tree, const Node &node)
{
    // Example: a combo box at (100, 900, 200×30) inside a window at (0, 0, 800×600) gives an empty
    // area, and the wheel loop skips it. Ancestors without extents do not narrow the area.
    QRect area = node.extents;
    for (const Node &ancestor : tree)
        if (node.isIn(ancestor) && !ancestor.extents.isEmpty())
            area &= ancestor.extents;
    return area;
}

// The program's windows as read, for a failure's message.
std::string windows(const QList<Node> &tree)
{
    // Nodes one step below the root, printed with role and title, to show what was on screen when
    // a wait failed.
    QStringList shown;
    for (const Node &node : tree)
        if (node.path.count(QLatin1Char('/')) == 1)
            shown.append(node.role + QStringLiteral(" \"") + node.name + QLatin1Char('"'));
    return shown.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST(EndToEnd, AScreenReaderFindsEveryControlNamedInWordsWithItsRole)
{
    // Skipped rather than failed where the desktop tools are absent.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasProgram("xdotool") || !hasProgram("xclip")
        || !QFileInfo::exists(kReader) || !run(kReader, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}))
        GTEST_SKIP() << "needs an X display, xdotool, xclip and python3-pyatspi";
    TaviSession session;
    QProcessEnvironment environment = isolatedEnvironment(session);
    // Makes Qt expose its widgets over AT-SPI without waiting for a screen reader to ask.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Written before the program starts, so the first launch reads it.
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const LogsOnFailure logs(stateHome);
    const QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    Child tavi(QStringLiteral(TAVI_EXECUTABLE), QStringList(), environment);
    ASSERT_TRUE(waitUntil([&] { return logContains(stateHome, "TaviPaste is running"); }, 15000))
        << "TaviPaste did not start";
    // Each copy is waited for before the next, so "second text" is the newer item and the order of
    // the rows is fixed.
    auto first = copyWithXclip("first text");
    ASSERT_TRUE(waitUntil([&] { return storedItems(dataHome) == 1; }, 10000));
    auto second = copyWithXclip("second text");
    ASSERT_TRUE(waitUntil([&] { return storedItems(dataHome) == 2; }, 10000));

    // The panel and the color bar. The panel is shown before the window manager hands it the
    // keyboard: the arrow below waits for its search field to be read as focused.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+j")}));
    QList<Node> tree;
    // The whole tree is read again on each poll, and tree keeps the last read for the checks after
    // the loop.
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            const std::optional<Node> list = find(tree, QStringLiteral("list"), QStringLiteral("History"));
            const std::optional<Node> field = find(tree, QStringLiteral("text"), QStringLiteral("Search the history"));
            // Two rows, one for each copy, and the focused search field show the panel has the
            // keyboard before any arrow key is sent.
            return list && list->isShowing() && list->rows == 2 && field
                   && field->states.contains(QStringLiteral("focused"));
        },
        30000))
        << "the panel's list was not read with its two rows, and its search field focused";
    EXPECT_TRUE(find(tree, QStringLiteral("push button"), QStringLiteral("TaviPaste’s menu")));
    EXPECT_TRUE(find(tree, QStringLiteral("push button"), QStringLiteral("Close the panel")));
    EXPECT_TRUE(find(tree, QStringLiteral("list item"), QStringLiteral("second text, Text")));
    EXPECT_TRUE(find(tree, QStringLiteral("list item"), QStringLiteral("first text, Text")));
    // A row the arrow selects is read as selected.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    EXPECT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            const std::optional<Node> list = find(tree, QStringLiteral("list"), QStringLiteral("History"));
            // The selection must be exactly row 1, not merely include it.
            return list && list->selectedRows == QList<int>{1};
        },
        15000));
    // Both copies are Text items, so the All row and the Text row each count 2.
    EXPECT_TRUE(find(tree, QStringLiteral("push button"), QStringLiteral("All, 2 items")))
        << "the color bar's All row is not a button named with its count";
    EXPECT_TRUE(find(tree, QStringLiteral("push button"), QStringLiteral("Text, 2 items")));
    const std::optional<Node> panel = window(tree, QStringLiteral("TaviPaste"));
    ASSERT_TRUE(panel) << windows(tree);
    expectNamedControls(tree, *panel);
    const std::optional<Node> bar = window(tree, QStringLiteral("TaviPaste Color Bar"));
    ASSERT_TRUE(bar) << windows(tree);
    expectNamedControls(tree, *bar);
    // Its rows are buttons, not the fillers that hold them.
    for (const Node &node : tree)
        EXPECT_FALSE(node.isIn(*bar) && node.role == QLatin1String("filler") && node.children == 0 && node.isShowing())
            << "an unnamed filler in the color bar at " << node.path.toStdString() << " (" << node.extents.x() << ","
            << node.extents.y() << " " << node.extents.width() << "x" << node.extents.height() << ")";

    // Preferences, opened from the panel's menu by keys.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("space")}));
    ASSERT_TRUE(waitUntil([] { return isMenuShown(); }, 5000));
    // Four Ups from the menu's bottom land on Preferences; adding, removing or reordering menu
    // entries changes the count needed.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                         QStringLiteral("Up"), QStringLiteral("Return")}));
    std::optional<Node> preferences;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            preferences = window(tree, QStringLiteral("TaviPaste Preferences"));
            // The General tab is waited for too, because the window can be read before its pages
            // are.
            return preferences && find(tree, QStringLiteral("page tab"), QStringLiteral("General"));
        },
        30000))
        << "Preferences was not read";
    expectNamedControls(tree, *preferences);
    EXPECT_TRUE(find(tree, QStringLiteral("push button"), QStringLiteral("Increase")));
    EXPECT_TRUE(find(tree, QStringLiteral("text"), QStringLiteral("Keep the last")));

    // A wheel rolled over each combo box in view scrolls the page, or nothing. (Rolled where
    // nothing of ours is, it would switch the window manager's desktop and back.)
    const QString settingsFile = environment.value(QStringLiteral("XDG_CONFIG_HOME")) + "/TaviPaste/defaults.json";
    // A new Defaults is built on each call, so every read shows what is on disk at that moment.
    const auto stored = [&](const char *key) { return Defaults(settingsFile).value(QString::fromLatin1(key)); };
    // Captured before the wheel, for comparison after Preferences has closed.
    const QVariant clearType = stored("historyClearType");
    const QVariant sizeType = stored("ignoreDataSizeType");
    const QVariant language = stored("selectedOCRLanguage");
    int rolled = 0;
    for (const Node &node : tree) {
        if (node.role != QLatin1String("combo box") || !node.isShowing() || !node.isIn(*preferences))
            continue;
        // A combo box scrolled out of the page would be hovered at a point outside the window, so
        // only the part inside every ancestor is used.
        const QRect inView = reachable(tree, node);
        if (inView.isEmpty())
            continue;
        const QPoint centre = inView.center();
        // In X, button 5 rolls the wheel down and button 4 rolls it up; each combo box gets one of
        // each at its visible centre.
        ASSERT_TRUE(
            xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                     QStringLiteral("click"), QStringLiteral("5"), QStringLiteral("click"), QStringLiteral("4")}));
        ++rolled;
    }
    // At least two combo boxes must be reached, or the setting checks below would prove little.
    EXPECT_GE(rolled, 2);
    // The wheel left the keyboard with Preferences; it is handled once a later key is: Escape
    // closes Preferences.
    ASSERT_TRUE(waitUntil([] {
        // The window title must come back as the active one before Escape is sent, or Escape would
        // go elsewhere.
        return xdotoolOutput({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
               == "TaviPaste Preferences";
    })) << "Preferences lost the keyboard to the wheel";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The anchored name matches only the exact title, and an empty search result means no
            // visible window has it.
            return xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                  QStringLiteral("^TaviPaste Preferences$")})
                .isEmpty();
        },
        10000));
    // Stored values compared as QVariants; a wheel that changed a combo box would have saved a
    // different choice.
    EXPECT_EQ(stored("historyClearType"), clearType);
    EXPECT_EQ(stored("ignoreDataSizeType"), sizeType);
    EXPECT_EQ(stored("selectedOCRLanguage"), language);

    // The All list, opened by its hot key.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("shift+super+a")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            const std::optional<Node> list = find(tree, QStringLiteral("list"), QStringLiteral("All"));
            // Both copies appear here as well.
            return list && list->isShowing() && list->rows == 2;
        },
        30000))
        << "the All list was not read with its two rows";
    EXPECT_TRUE(find(tree, QStringLiteral("list item"), QStringLiteral("second text, Text")));
    EXPECT_TRUE(find(tree, QStringLiteral("text"), QStringLiteral("Search this list")));
    // Every control of the list's window.
    const std::optional<Node> list = find(tree, QStringLiteral("list"), QStringLiteral("All"));
    // Keeps the first two sections, the empty root and the top-level step: "/0/2/5" gives "/0",
    // the window holding the list.
    const QString listWindow = list->path.section(QLatin1Char('/'), 0, 1);
    for (const Node &node : tree)
        if (node.path == listWindow)
            expectNamedControls(tree, node);
    // Ends the two clipboard-owning processes started by copyWithXclip.
    stop(*first);
    stop(*second);
}

TEST(EndToEnd, AScreenReaderReadsTheTourTheCategoryWindowAndEveryTabOfPreferencesInWords)
{
    // No xclip check here, because this test copies nothing.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasProgram("xdotool") || !QFileInfo::exists(kReader)
        || !run(kReader, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}))
        GTEST_SKIP() << "needs an X display, xdotool and python3-pyatspi";
    TaviSession session;
    QProcessEnvironment environment = isolatedEnvironment(session);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    writeDefaults(environment, {{QStringLiteral("noAutoLaunchHint"), true}});
    const QString stateHome = environment.value(QStringLiteral("XDG_STATE_HOME"));
    const LogsOnFailure logs(stateHome);
    Child tavi(QStringLiteral(TAVI_EXECUTABLE), QStringList(), environment);
    ASSERT_TRUE(waitUntil([&] { return logContains(stateHome, "TaviPaste is running"); }, 15000))
        << "TaviPaste did not start";
    // An entry of the panel's menu by its underlined letter.
    const auto menuEntry = [](const QString &letter) -> ::testing::AssertionResult {
        if (const std::string panel = showPanelByHotKey(); !panel.empty())
            return ::testing::AssertionFailure() << panel;
        // Tab reaches the menu button, and the Menu key opens its menu.
        if (!xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Menu")})
            || !waitUntil([] { return isMenuShown(); }, 5000))
            return ::testing::AssertionFailure()
                   << "the panel's menu did not open; the keys go to " << activeWindowName().constData();
        // The letter chooses the entry whose underlined letter it is.
        return ::testing::AssertionResult(xdotool({QStringLiteral("key"), letter}));
    };

    // The tour: its picture is an image described in words, its buttons named.
    ASSERT_TRUE(menuEntry(QStringLiteral("h")));
    QList<Node> tree;
    std::optional<Node> tour;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            tour = window(tree, QStringLiteral("Welcome to TaviPaste"));
            // Its Next button is waited for too, so the page's content has been read and not only
            // the window.
            return tour && find(tree, QStringLiteral("push button"), QStringLiteral("Next"));
        },
        30000))
        << "the tour was not read: " << windows(tree);
    const std::optional<Node> picture =
        find(tree, QStringLiteral("image"),
             QStringLiteral("The color bar at the side of the screen, the pointer on one of its rows"));
    ASSERT_TRUE(picture) << "the first page's picture is not an image named in words";
    // The image must belong to the tour window, not to another window with the same description.
    EXPECT_TRUE(picture->isIn(*tour));
    expectNamedControls(tree, *tour);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // Default timeout; the tour must be gone before the next menuEntry shows the panel again.
    ASSERT_TRUE(waitUntil([&] {
        return xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Welcome to TaviPaste$")})
            .isEmpty();
    })) << "Escape did not close the tour";

    // The new-category window, from the color bar's add button: its swatches are list items named
    // by their colour, the last one by what it does.
    ASSERT_TRUE(menuEntry(QStringLiteral("b")));
    ASSERT_TRUE(waitUntil(
        [] {
            return xdotoolOutput({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                   == "TaviPaste Color Bar";
        },
        10000));
    // End moves to the last row, the add button, and Return presses it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("Return")}));
    std::optional<Node> editor;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            editor = window(tree, QStringLiteral("New Category"));
            // "Add a color" is the swatch list's last item, named by what it does rather than by a
            // colour.
            return editor && find(tree, QStringLiteral("list item"), QStringLiteral("Add a color"));
        },
        30000))
        << "the new-category window was not read: " << windows(tree);
    const std::optional<Node> swatches = find(tree, QStringLiteral("list"), QStringLiteral("Color"));
    ASSERT_TRUE(swatches) << "the swatches are not a list named Color";
    // The swatches must lie inside the new-category window.
    EXPECT_TRUE(swatches->isIn(*editor));
    expectNamedControls(tree, *editor);
    // Not waited for; the next menuEntry call shows the panel, and its own waits catch a window
    // left open.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));

    // Preferences' categories: each row's boxes and button are named with the category.
    ASSERT_TRUE(menuEntry(QStringLiteral("e")));
    ASSERT_TRUE(waitUntil([] {
        return xdotoolOutput({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
               == "TaviPaste Preferences";
    }));
    // Appearance, then Categories.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
    std::optional<Node> appearance;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            const std::optional<Node> tab = find(tree, QStringLiteral("page tab"), QStringLiteral("Appearance"));
            appearance = window(tree, QStringLiteral("TaviPaste Preferences"));
            // The tab being focused shows the key reached the tab bar and the page has switched.
            return appearance && tab && tab->states.contains(QStringLiteral("focused"));
        },
        30000))
        << "Appearance was not read";
    expectNamedControls(tree, *appearance);
    // Right again reaches Categories; this wait asks only that the tab exists.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
    std::optional<Node> preferences;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = readTree(environment);
            preferences = window(tree, QStringLiteral("TaviPaste Preferences"));
            const std::optional<Node> tab = find(tree, QStringLiteral("page tab"), QStringLiteral("Categories"));
            return preferences && tab;
        },
        30000))
        << "the categories' tab was not read";
    // Its table's cells that hold controls are read as the control and its state (the controls
    // themselves are read as the keys reach them).
    EXPECT_TRUE(find(tree, QStringLiteral("table cell"), QStringLiteral("Show Text on the color bar: on")));
    EXPECT_TRUE(find(tree, QStringLiteral("table cell"), QStringLiteral("Lock Text: off")));
    EXPECT_TRUE(find(tree, QStringLiteral("table cell"), QStringLiteral("Remove the items of Text")));
    expectNamedControls(tree, *preferences);
    // The tabs after it, each read once shown.
    for (const QString &name :
         {QStringLiteral("Shortcuts"), QStringLiteral("Ignored Applications"), QStringLiteral("Sync")}) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
        // Each tab is waited for until it is focused before its window is checked.
        ASSERT_TRUE(waitUntil(
            [&] {
                tree = readTree(environment);
                const std::optional<Node> tab = find(tree, QStringLiteral("page tab"), name);
                return tab && tab->states.contains(QStringLiteral("focused"));
            },
            30000))
            << qPrintable(name) << " was not read";
        // Looked up again in the new tree, because the Node kept from the last read is a copy of
        // earlier values.
        preferences = window(tree, QStringLiteral("TaviPaste Preferences"));
        ASSERT_TRUE(preferences);
        expectNamedControls(tree, *preferences);
    }
}
