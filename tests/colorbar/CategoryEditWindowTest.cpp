/*
 * Tests CategoryEditWindowController, the window that names a category and picks its background
 * and foreground colours from a palette stored in the defaults. They cover seeding that palette on
 * first use or when the stored value is malformed, and the window's own colour panel with OK,
 * Cancel and Escape. They also cover the alerts for saving without a name or colour, saving
 * built-in and custom categories, and opening the window through the shell entry. ColorBarTest
 * supplies the category manager, the bar and helpers such as addCustom and rowOf.
 */
#include "ColorBarTestSupport.h"

#include "colorbar/CategoryEditWindowController.h"
#include "controls/ClickedCollectionView.h"
#include "core/Alert.h"
#include "core/ColorExtensions.h"
#include "core/NotificationNames.h"
#include "platform/ColorAssets.h"
#include "core/TaviSettings.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "shell/ShellSeams.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// While an Alerts lives, each alert is answered at once with its first button instead of being
// shown, and its informative text is kept in messages. The destructor puts back an empty
// responder, so later tests are not answered by a dead object.
struct Alerts {
    Alerts()
    {
        setAlertResponder([this](const AlertRequest &request) {
            messages.append(request.informativeText);
            return ModalResponse::alertFirstButtonReturn;
        });
    }
    ~Alerts() { setAlertResponder({}); }
    QStringList messages;
};

using CategoryEditWindowTest = ColorBarTest;

TEST_F(CategoryEditWindowTest, TheFirstWindowSeedsThePaletteAndLaterOnesKeepTheUsersList)
{
    {
        CategoryEditWindowController window(categories());
        // With nothing stored, constructing the window writes the seed palette into the defaults.
        EXPECT_EQ(CategoryEditWindowController::categoryColors(), CategoryEditWindowController::seedColors());
        EXPECT_EQ(window.numberOfItems(), 21) << "the last cell adds a colour";
    }
    // The stored list may mix colour names and hex strings, and a window built later shows that
    // list unchanged.
    CategoryEditWindowController::setCategoryColors({QStringLiteral("Carrot"), QStringLiteral("#123456")});
    CategoryEditWindowController window(categories());
    EXPECT_EQ(CategoryEditWindowController::categoryColors(), (QStringList{"Carrot", "#123456"}));
    // Two stored colours plus the add cell make three items.
    EXPECT_EQ(window.numberOfItems(), 3);
}

TEST_F(CategoryEditWindowTest, APaletteThatIsNotAListOfStringsIsSeededAgainAndTakesNewColours)
{
    // A list that holds a number is not a list of strings, so the window replaces it with the seed
    // palette.
    Defaults::standard().setValue(TaviSettings::categoryColorsKey(), QVariantList{1, QStringLiteral("Carrot")});
    CategoryEditWindowController window(categories());
    EXPECT_EQ(CategoryEditWindowController::categoryColors(), CategoryEditWindowController::seedColors());
    // addColor appends white at index 20, just past the twenty seed colours, and selects it. Panel
    // changes then rewrite that entry as an uppercase hex string.
    window.addColor();
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->last(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(window.selectedSwatches(), QList<int>{20});
    window.colorPanelDidChange(QColor(0x12, 0xAB, 0x34));
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->last(), QStringLiteral("#12AB34"));

    // The panel never changes a built-in colour.
    window.selectSwatch(3);
    window.colorPanelDidChange(Qt::black);
    // Index 3 of the seed palette is the built-in "Carrot", which the panel leaves untouched.
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->at(3), QStringLiteral("Carrot"));
    // addColor opened the panel, so it is closed here so that it does not outlive the test.
    window.colorPanel()->close();
}

// The colour panel belongs to the window (so it stands above it), has OK and Cancel, and its
// Escape closes only itself; Escape in the window closes the window.
TEST_F(CategoryEditWindowTest, TheColourPanelIsTheWindowsOwnWithOkAndCancel)
{
    CategoryEditWindowController window(categories());
    window.present();
    // added is the index a new colour takes, because the seed fills every index below it.
    const int added = int(CategoryEditWindowController::seedColors().size());
    QColorDialog *panel = window.colorPanel();
    EXPECT_EQ(panel->parentWidget(), &window);
    // Parented to the window yet a window itself: a separate top-level dialog that the editor
    // owns.
    EXPECT_TRUE(panel->isWindow());
    auto *buttons = panel->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);

    // Cancel takes back a colour just added.
    window.addColor();
    ASSERT_TRUE(panel->isVisible());
    panel->setCurrentColor(QColor(0xFF, 0x00, 0x00));
    // A panel change writes into the palette at once, before OK, which is why Cancel has to remove
    // the added entry again.
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->value(added), QStringLiteral("#FF0000"));
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->size(), added);
    // The palette is back to its seed size, and the add cell makes one more item.
    EXPECT_EQ(window.numberOfItems(), added + 1);

    // OK keeps it.
    window.addColor();
    panel->setCurrentColor(QColor(0x00, 0x00, 0xFF));
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->value(added), QStringLiteral("#0000FF"));

    // Editing it and pressing Escape in the panel: the colour it had comes back, the window stays.
    ClickedCollectionView *swatches = window.colorsCollectionView();
    swatches->doItemsLayout();
    // Asking for the context menu at the new swatch's centre sets clickedIndex, the swatch that
    // didSelectEdit then opens in the panel.
    swatches->menuForEvent(swatches->visualRect(swatches->model()->index(added, 0)).center());
    ASSERT_EQ(swatches->clickedIndex(), added);
    window.didSelectEdit();
    ASSERT_TRUE(panel->isVisible());
    panel->setCurrentColor(QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->value(added), QStringLiteral("#008000"));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(window.isVisible());
    // Escape restores the colour OK had kept, not the green shown in the panel, and the edited
    // swatch stays selected.
    EXPECT_EQ(CategoryEditWindowController::categoryColors()->value(added), QStringLiteral("#0000FF"));
    EXPECT_EQ(window.selectedSwatches(), QList<int>{added});

    // Escape in the name field closes the whole window.
    QTest::keyClick(window.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CategoryEditWindowTest, CreatingNeedsANameAndAColourAndAddsTheCategoryToTheBar)
{
    Alerts alerts;
    MainViewController &view = makeBar();
    CategoryEditWindowController *window = view.categoryColorPickWindowController();
    window->present();
    // Three saves, with no name, a name of only spaces, then a name but no colour. Each raises an
    // alert and creates nothing. The last alert is the one asking for a colour.
    window->saveCategory();
    window->nameField()->setText(QStringLiteral("   "));
    window->saveCategory();
    window->nameField()->setText(QStringLiteral("Recipes 🍲"));
    window->saveCategory();
    EXPECT_EQ(alerts.messages.size(), 3);
    EXPECT_EQ(alerts.messages.last(), L("Category.Alert.Color.message"));
    EXPECT_EQ(categories().customCategories().size(), 0);

    // The bar's height is recorded so the check below can see the new row grow it by 44.
    const int height = barWindow().height();
    window->selectSwatch(8);
    // Swatch 8 with the dark button gives a Nephritis background on Midnight Blue text, per the
    // checks below.
    window->darkBtnAction();
    window->saveCategory();
    ASSERT_EQ(categories().customCategories().size(), 1);
    const PBCategory created = categories().customCategories().first();
    EXPECT_EQ(created.name(), QStringLiteral("Recipes 🍲"));
    EXPECT_EQ(hexString(created.backgroundColor()), hexString(*ColorAssets::named(QStringLiteral("Nephritis"))));
    EXPECT_EQ(hexString(created.foregroundColor()), hexString(*ColorAssets::named(QStringLiteral("Midnight Blue"))));
    EXPECT_EQ(barWindow().height(), height + 44);
    // The new category becomes the bar's last row.
    EXPECT_EQ(view.categoryAt(view.numberOfRows() - 1)->id(), created.id());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->nameField()->text().isEmpty()) << "closing resets the window";
    EXPECT_TRUE(window->lightButton()->isChecked());
}

TEST_F(CategoryEditWindowTest, EditingABuiltInCategoryKeepsItsNameAndStoresItsColours)
{
    Alerts alerts;
    int updates = 0;
    ObserverBag bag;
    bag.observe(NotificationName::categorySettingsUpdated, [&](const Notification &) { ++updates; });
    CategoryEditWindowController window(categories());
    const PBCategory text = *categories().categoryAt(rowOf(PBDefaultCategory::text));
    window.configure(text);
    // A built-in category's name field is disabled, so saving keeps its name.
    EXPECT_FALSE(window.nameField()->isEnabled());
    window.selectSwatch(0);
    window.lightBtnAction();
    // Swatch 0 with the light button stores Pomegranate as the background, posts
    // categorySettingsUpdated once and raises no alert.
    window.saveCategory();
    const PBCategory saved = *categories().categoryWithId(text.id());
    EXPECT_EQ(saved.name(), text.name());
    EXPECT_EQ(hexString(saved.backgroundColor()), hexString(*ColorAssets::named(QStringLiteral("Pomegranate"))));
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(alerts.messages.isEmpty());
}

TEST_F(CategoryEditWindowTest, EditingKeepsButtonsAndSelectionForColoursOutsideThePalette)
{
    Alerts alerts;
    const PBCategory custom = addCustom(QStringLiteral("Odd"));
    PBCategory odd = custom;
    odd.setForegroundColor(QColor(0x11, 0x22, 0x33));
    odd.setBackgroundColor(QColor(0x44, 0x55, 0x66));
    CategoryEditWindowController window(categories());
    // Dark is chosen before configure. The category's foreground is neither the light nor the dark
    // one, so configure leaves that choice alone.
    window.darkBtnAction();
    window.configure(odd);
    EXPECT_TRUE(window.darkButton()->isChecked()) << "neither light nor dark: left as it was";
    // Neither stored colour is in the palette, so no swatch is selected.
    EXPECT_TRUE(window.selectedSwatches().isEmpty());

    // An emptied name is refused in edit mode too.
    window.nameField()->clear();
    window.selectSwatch(1);
    window.saveCategory();
    // A swatch is chosen, so the only alert is for the name, and the stored name stays "Odd".
    EXPECT_EQ(alerts.messages, QStringList{L("Category.Alert.Name.message")});
    EXPECT_EQ(categories().categoryWithId(custom.id())->name(), QStringLiteral("Odd"));
}

TEST_F(CategoryEditWindowTest, TheShellEntryOpensTheWindowForANewOrAnExistingCategory)
{
    const PBCategory custom = addCustom(QStringLiteral("Links to read"));
    // Given an id, the shell entry shows an editor configured for that category. The loop finds
    // the visible top-level editor.
    ShellSeams::shared().showCategoryEditor(custom.id());
    QWidget *shown = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<CategoryEditWindowController *>(widget); editor && editor->isVisible())
            shown = editor;
    }
    ASSERT_NE(shown, nullptr);
    auto *editor = static_cast<CategoryEditWindowController *>(shown);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Links to read"));
    // Titled for what it does.
    EXPECT_EQ(editor->windowTitle(), L("ColorBar.Edit.windowTitle.edit").arg(QStringLiteral("Links to read")));
    editor->close();
    // Passing no id reopens the same editor for a new category, with no category set and the "new"
    // title.
    ShellSeams::shared().showCategoryEditor(std::nullopt);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->category().has_value());
    EXPECT_EQ(editor->windowTitle(), L("ColorBar.Edit.windowTitle.new"));
    editor->close();
    // An id that matches no category leaves the editor closed.
    ShellSeams::shared().showCategoryEditor(QStringLiteral("no-such-id"));
    EXPECT_FALSE(editor->isVisible());
}

} // namespace
