/*
 * Checks the wizard's window itself: its fixed size and first page, the image behind it and the
 * exit code after a close. Each test gets its own wizard from the fixture, already shown.
 */
#include "tests/Uninstaller/wizardprobe.h"

#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace UninstallerTest {
namespace {

using WizardWindowTest = WizardTest;

TEST_F(WizardWindowTest, StartsFixedSizeOnTheIntroduction)
{
    EXPECT_EQ(wizard->size(), QSize(620, 420));
    EXPECT_EQ(wizard->minimumSize(), QSize(620, 420));
    EXPECT_EQ(wizard->maximumSize(), QSize(620, 420));
    // Equal minimum and maximum sizes make Qt clamp 800 by 600 back to 620 by 420.
    wizard->resize(800, 600);
    EXPECT_EQ(wizard->size(), QSize(620, 420));
    EXPECT_EQ(wizard->windowTitle(), "Uninstall Brellin Keystane 5.0");

    EXPECT_EQ(pageState(*wizard), Page::introduction());
    EXPECT_TRUE(wizard->continueButton->isEnabled());
    EXPECT_TRUE(wizard->goBackButton->isVisible());
}

TEST_F(WizardWindowTest, DrawsEverythingOverTheBackgroundImage)
{
    EXPECT_TRUE(wizard->scene.items().isEmpty());
    EXPECT_EQ(wizard->scene.sceneRect(), QRectF(0, 0, 620, 420));
    EXPECT_EQ(wizard->backgroundBrush().texture().size(), QSize(620, 420));
    EXPECT_EQ(wizard->viewport()->size(), QSize(620, 420)) << "the image is not shown whole";
    EXPECT_EQ(wizard->textBox->objectName(), "textBox");
    EXPECT_TRUE(wizard->textBox->isReadOnly());
}

TEST_F(WizardWindowTest, ClosingTheWindowEndsTheProgramWithZero)
{
    // Fires only once exec is running; closing earlier would find no loop to end.
    QTimer::singleShot(0, wizard.get(), [this] { wizard->close(); });
    QTimer fallback; // ends the loop only when closing failed to
    // 99 cannot be mistaken for the 0 expected of a normal close.
    fallback.callOnTimeout(qApp, [] { QApplication::exit(99); });
    fallback.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
} // namespace UninstallerTest
