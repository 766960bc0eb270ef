// The keys of the program's small windows, pressed on the real X server: Escape closes a sheet,
// asking first where it would throw away what the user typed, Ctrl+Tab leaves a text that takes
// Tab, Return or Space on the category window's last swatch adds a colour, the welcome, what's new
// and hint windows close by Escape and press their default button by Return, the note editor saves
// by Return in its title, and the category picker takes the keys as it opens.

#include "X11TestSupport.h"

#include "colorbar/CategoryEditWindowController.h"
#include "colorbar/HideCategoryHintWindowController.h"
#include "controls/ClickedCollectionView.h"
#include "controls/ContextMenuKey.h"
#include "controls/EditorTabKeys.h"
#include "controls/NoteTextView.h"
#include "core/Alert.h"
#include "core/PBNoteItemProvider.h"
#include "core/TaviSettings.h"
#include "history/CategoryNoteWindowController.h"
#include "history/CustomCategoryPickCellView.h"
#include "history/CustomCategoryPickViewController.h"
#include "history/ItemSheets.h"
#include "history/ListWindowHarness.h"
#include "platform/Strings.h"
#include "shell/PBPageController.h"
#include "shell/WelcomeWindowController.h"
#include "shell/WhatsnewWindowController.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace X11Test;

namespace {

// The X server's keyboard on the window (a colour panel that just closed may still hold it for a
// moment) and the window's focus on the widget.
bool giveKeysTo(QWidget &window, QWidget *widget)
{
    if (!activate(window))
        return false;
    widget->setFocus();
    return waitUntil(
        [&] {
            bool ok = false;
            const QByteArray active = run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, {}, &ok);
            return ok && active.trimmed().toULongLong() == window.winId() && widget->hasFocus();
        },
        5000);
}

// Presses a key that may be pressed again (End) until the state it leads to holds: the window
// manager can take a moment more to move the keyboard back from a window that just closed.
bool pressUntil(const QString &chord, const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
        if (!keys({chord}))
            return false;
        waitUntil(done, 2000);
    }
    return done();
}

// A sheet of its own, not over a list, that the test can still see after it closed.
template <typename Sheet>
QPointer<Sheet> showSheet(Sheet *sheet)
{
    sheet->setWindowModality(Qt::NonModal);
    sheet->show();
    EXPECT_TRUE(activate(*sheet));
    return QPointer<Sheet>(sheet);
}

} // namespace

TEST(X11SheetKeys, EscapeAsksBeforeTypedTextIsThrownAwayAndCtrlTabLeavesTheText)
{
    ShellHarness shell;
    const EditorTabKeys tabKeys; // as the program installs it at start
    shell.copyText(QStringLiteral("before"));

    // Untouched, Escape closes at once.
    {
        Answering never(ModalResponse::alertFirstButtonReturn);
        auto *sheet = new TextEditViewController(*shell.manager, nullptr);
        sheet->setItem(shell.item(QStringLiteral("before")));
        const QPointer<TextEditViewController> edit = showSheet(sheet);
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(waitUntil([&] { return !edit; }, 5000));
        EXPECT_TRUE(never.asked.isEmpty());
    }

    auto *sheet = new TextEditViewController(*shell.manager, nullptr);
    sheet->setItem(shell.item(QStringLiteral("before")));
    const QPointer<TextEditViewController> edit = showSheet(sheet);
    edit->editTextView->setFocus();
    edit->editTextView->moveCursor(QTextCursor::End);
    ASSERT_TRUE(typeText(QStringLiteral(" and after")));
    ASSERT_TRUE(waitUntil([&] { return edit->editTextView->toPlainText() == QStringLiteral("before and after"); }));
    {
        Answering keep(ModalResponse::alertSecondButtonReturn);
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return keep.askedDestructively.size() == 1; }, 5000));
        EXPECT_EQ(keep.askedDestructively.first(), L("Actions.Sheet.Discard.message"));
        shell.settle();
        ASSERT_TRUE(edit && edit->isVisible());
        EXPECT_EQ(edit->editTextView->toPlainText(), QStringLiteral("before and after"));
    }
    // Tab types a tab there; Ctrl+Tab goes on to the buttons, Ctrl+Shift+Tab comes back.
    ASSERT_TRUE(keys({QStringLiteral("Tab")}));
    EXPECT_TRUE(waitUntil([&] { return edit->editTextView->toPlainText().endsWith(QLatin1Char('\t')); }));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+Tab")}));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<QPushButton *>(edit->focusWidget()); }))
        << (edit->focusWidget() ? edit->focusWidget()->objectName().toStdString() : "nothing");
    EXPECT_TRUE(edit->editTextView->toPlainText().endsWith(QLatin1Char('\t')));
    ASSERT_TRUE(keys({QStringLiteral("shift+Tab")}));
    ASSERT_TRUE(waitUntil([&] { return edit->editTextView->hasFocus(); }));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+shift+Tab")}));
    EXPECT_TRUE(waitUntil([&] { return !edit->editTextView->hasFocus(); }));
    EXPECT_TRUE(edit->editTextView->toPlainText().endsWith(QStringLiteral("after\t")));
    edit->editTextView->setFocus();
    // Answered Discard, it closes and the item keeps its text; Cancel never asks.
    {
        Answering discard(ModalResponse::alertFirstButtonReturn);
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        EXPECT_TRUE(waitUntil([&] { return !edit; }, 5000));
        EXPECT_EQ(discard.asked.size(), 1);
    }
    EXPECT_FALSE(shell.item(QStringLiteral("before")).uuid().isNull());

    Answering never(ModalResponse::alertFirstButtonReturn);
    auto *commentSheet = new AddCommentVC(*shell.manager, nullptr);
    commentSheet->setItem(shell.item(QStringLiteral("before")));
    const QPointer<AddCommentVC> comment = showSheet(commentSheet);
    comment->commentTextfield->setFocus();
    ASSERT_TRUE(typeText(QStringLiteral("remember")));
    ASSERT_TRUE(waitUntil([&] { return comment->commentTextfield->text() == QStringLiteral("remember"); }));
    comment->findChild<QPushButton *>(QStringLiteral("cancelButton"))->setFocus();
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return !comment; }, 5000));
    EXPECT_TRUE(never.asked.isEmpty());
    EXPECT_FALSE(shell.item(QStringLiteral("before")).comment().has_value());
}

TEST(X11SheetKeys, ReturnOrSpaceOnTheLastSwatchAddsAColour)
{
    ShellHarness shell;
    const ContextMenuKey menuKey; // as the program installs it at start
    const QStringList palette = CategoryEditWindowController::seedColors() + QStringList{QStringLiteral("#123456")};
    CategoryEditWindowController::setCategoryColors(palette);
    CategoryEditWindowController window(*shell.categories);
    window.present();
    ASSERT_TRUE(activate(window));
    ClickedCollectionView *swatches = window.colorsCollectionView();
    const int before = window.numberOfItems();
    ASSERT_TRUE(giveKeysTo(window, swatches));
    ASSERT_TRUE(pressUntil(QStringLiteral("End"), [&] { return swatches->currentIndex().row() == before - 1; }));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return window.colorPanel()->isVisible(); }, 5000)) << "Return added no colour";
    EXPECT_EQ(window.numberOfItems(), before + 1);
    EXPECT_EQ(window.selectedSwatches(), QList<int>{before - 1});
    // The new swatch is read as the user's colour, the last cell as what it does.
    EXPECT_EQ(swatches->model()->index(before - 1, 0).data(Qt::AccessibleTextRole).toString(),
              L("ColorBar.Edit.userColor").arg(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(swatches->model()->index(before, 0).data(Qt::AccessibleTextRole).toString(), L("ColorBar.Edit.addColor"));
    // Cancelled in the colour panel, the added colour goes again.
    window.colorPanel()->reject();
    ASSERT_EQ(window.numberOfItems(), before);
    ASSERT_TRUE(giveKeysTo(window, swatches));
    ASSERT_TRUE(pressUntil(QStringLiteral("End"), [&] { return swatches->currentIndex().row() == before - 1; }));
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(
        waitUntil([&] { return window.numberOfItems() == before + 1 && window.colorPanel()->isVisible(); }, 5000))
        << "Space added no colour";
    window.colorPanel()->reject();

    // The user's own colour: the Menu key and Shift+F10 open its menu at it.
    ASSERT_TRUE(giveKeysTo(window, swatches));
    ASSERT_TRUE(pressUntil(QStringLiteral("End"), [&] { return swatches->currentIndex().row() == before - 1; }));
    ASSERT_TRUE(keys({QStringLiteral("Left")}));
    ASSERT_TRUE(waitUntil([&] { return swatches->currentIndex().row() == palette.size() - 1; }))
        << "at " << swatches->currentIndex().row();
    for (const QString &chord : {QStringLiteral("Menu"), QStringLiteral("shift+F10")}) {
        ASSERT_TRUE(keys({chord}));
        EXPECT_TRUE(waitUntil([&] { return swatches->menu()->isVisible(); }, 5000)) << qPrintable(chord);
        EXPECT_EQ(swatches->clickedIndex(), palette.size() - 1);
        EXPECT_TRUE(swatches->menu()->geometry().intersects(
            QRect(swatches->viewport()->mapToGlobal(swatches->visualRect(swatches->currentIndex()).topLeft()),
                  swatches->visualRect(swatches->currentIndex()).size())));
        ASSERT_TRUE(keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return !swatches->menu()->isVisible(); }, 5000));
    }
    window.close();
}

TEST(X11SheetKeys, TheWelcomeWhatsNewAndHintWindowsAnswerReturnAndEscape)
{
    ShellHarness shell;
    WelcomeWindowController welcome;
    welcome.pageController()->showFirstPage();
    welcome.show();
    ASSERT_TRUE(activate(welcome));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return welcome.pageController()->selectedIndex() == 1; }, 5000))
        << "Return did not press Next";
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return !welcome.isVisible(); }, 5000));

    WhatsnewWindowController whatsNew;
    whatsNew.show();
    ASSERT_TRUE(activate(whatsNew));
    ASSERT_TRUE(keys({QStringLiteral("ctrl+w")}));
    EXPECT_TRUE(waitUntil([&] { return !whatsNew.isVisible(); }, 5000));

    // The hint deletes itself when closed.
    QPointer<HideCategoryHintWindowController> hint(new HideCategoryHintWindowController);
    hint->show();
    ASSERT_TRUE(activate(*hint));
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return !hint; }, 5000));
    // Space ticks the box; Return there presses the default button, which closes the hint.
    hint = new HideCategoryHintWindowController;
    hint->show();
    ASSERT_TRUE(activate(*hint));
    hint->notPromptButton()->setFocus();
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return hint->notPromptButton()->isChecked(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return !hint; }, 5000));
    EXPECT_FALSE(TaviSettings::shared().needShowHideCategoryTips());
    TaviSettings::shared().setNeedShowHideCategoryTips(true);
}

TEST(X11SheetKeys, ReturnInTheNoteTitleSavesAndThePickerTakesTheKeysAsItOpens)
{
    ShellHarness shell;
    auto *editor = new CategoryNoteWindowController(*shell.manager);
    const QPointer<CategoryNoteWindowController> alive(editor);
    editor->show();
    ASSERT_TRUE(activate(*editor));
    editor->noteContentTextView->setFocus();
    ASSERT_TRUE(typeText(QStringLiteral("body")));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return editor->noteContentTextView->toPlainText() == QStringLiteral("body\n"); }))
        << "Return in the text did not start a new line";
    editor->noteTitleTextfield->setFocus();
    ASSERT_TRUE(typeText(QStringLiteral("Title")));
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return !alive; }, 5000)) << "Return in the title did not save";
    shell.settle();
    ASSERT_EQ(shell.manager->itemCount(), 1);
    const PBItem note = shell.manager->getAllItems().value(0);
    ASSERT_TRUE(note.dataProvider() && note.dataProvider()->is<PBNoteItemProvider>());
    EXPECT_EQ(note.dataProvider()->as<PBNoteItemProvider>()->body(), QStringLiteral("body\n"));

    shell.copyText(QStringLiteral("tag me"));
    const PBCategory work = addCustomCategory(shell, QStringLiteral("Work"));
    addCustomCategory(shell, QStringLiteral("Later"));
    CustomCategoryPickViewController picker(*shell.manager);
    picker.pasteItem = shell.item(QStringLiteral("tag me"));
    picker.reloadData();
    ASSERT_EQ(picker.numberOfRows(), 2);
    EXPECT_EQ(picker.cellAt(0)->checkBtn->accessibleName(), QStringLiteral("Work"));
    picker.popup(QRect(400, 300, 10, 10));
    ASSERT_TRUE(waitUntil([&] { return picker.cellAt(0)->checkBtn->hasFocus(); }, 5000));
    ASSERT_TRUE(keys({QStringLiteral("space")}));
    EXPECT_TRUE(waitUntil([&] { return picker.cellAt(0)->checkBtn->isChecked(); }, 5000));
    shell.settle();
    const PBItem tagged = shell.item(QStringLiteral("tag me"));
    EXPECT_TRUE(std::any_of(tagged.categories().cbegin(), tagged.categories().cend(),
                            [&](const PBCategory &category) { return category.id() == work.id(); }));
    ASSERT_TRUE(keys({QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntil([&] { return !picker.isVisible(); }, 5000));
}
