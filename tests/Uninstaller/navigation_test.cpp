/*
 * Drives the uninstaller's wizard through sequences of clicks and compares the page reached with
 * the expected one. Each case in the table holds its actions, the answer the scripted agent gives
 * to an authentication dialog, and the number of dialogs that may appear. One test body runs every
 * case through perform, so new paths need only a new entry. The cases stop at the Uninstall page
 * and do not start a removal.
 */
#include "tests/Uninstaller/wizardprobe.h"

#include <QRadioButton>
#include <QTest>

#include <vector>

namespace UninstallerTest {
namespace {

using BrellinTest::ScriptedAgent;

enum class Action {
    Continue,
    GoBack,
    GoBackSlot,    // the slot itself, past a disabled button
    ClickStep,     // the checked indicator
    ClickLastStep, // Finish Up, disabled until the end
};

struct NavigationCase
{
    const char *name;
    std::vector<Action> actions;
    ScriptedAgent::Answer dialogAnswer;
    // A function rather than a state, so the expected page is built when the test runs and not
    // while the table is set up.
    PageState (*expected)();
    // Dialogs over the whole sequence, including those cancelled or denied.
    int dialogs;
};

// Found by GoogleTest through the argument's namespace; a failing case then shows its name instead
// of the raw bytes of the struct.
void PrintTo(const NavigationCase &navigation, std::ostream *out)
{
    *out << navigation.name;
}

class NavigationTest : public WizardTest, public ::testing::WithParamInterface<NavigationCase>
{
protected:
    void perform(Action action)
    {
        switch (action) {
        case Action::Continue:
            wizard->clickContinue();
            break;
        case Action::GoBack:
            wizard->clickGoBack();
            break;
        case Action::GoBackSlot:
            // A click on a disabled button never reaches the slot, so only this call shows that
            // the slot itself stays on the first page.
            wizard->goBackAction();
            break;
        case Action::ClickStep:
            // The checked radio button marks the current step. The loop leaves after one click, so
            // a change of step caused by it could not lead to a second click.
            for (QRadioButton *step : wizard->findChildren<QRadioButton *>()) {
                if (step->isChecked()) {
                    QTest::mouseClick(step, Qt::LeftButton);
                    break;
                }
            }
            break;
        case Action::ClickLastStep:
            // Sends the click even though the indicator is disabled; the page must not change.
            QTest::mouseClick(wizard->finishUpButton, Qt::LeftButton);
            break;
        }
    }
};

TEST_P(NavigationTest, ShowsThePageOfTheStepReached)
{
    // Set before the first action, because the dialog comes up in the middle of a sequence, on the
    // Continue that leaves the Authentication page.
    agent.setDialogAnswer(GetParam().dialogAnswer);
    for (Action action : GetParam().actions)
        perform(action);
    EXPECT_EQ(pageState(*wizard), GetParam().expected());
    EXPECT_EQ(agent.dialogsShown(), GetParam().dialogs);
}

using A = Action;
constexpr auto Yes = ScriptedAgent::Authenticate;

// Three times Continue leads from the introduction to Uninstall and costs one dialog.
// UninstallBackToStartAndOn then goes back three pages to the introduction and one forward, ending
// on Important Information with the count still 1. A cancelled or denied dialog also counts as 1,
// but the wizard stays on Authentication. Cases that never press Continue on that page expect 0.
INSTANTIATE_TEST_SUITE_P(
    Steps, NavigationTest,
    ::testing::Values(
        NavigationCase{"IntroductionGoBackDisabled", {A::GoBack}, Yes, Page::introduction, 0},
        NavigationCase{"IntroductionGoBackSlot", {A::GoBackSlot}, Yes, Page::introduction, 0},
        NavigationCase{"IntroductionClickOwnStep", {A::ClickStep}, Yes, Page::introduction, 0},
        NavigationCase{
            "IntroductionClickDisabledStep", {A::ClickLastStep}, Yes, Page::introduction, 0},
        NavigationCase{"IntroductionContinue", {A::Continue}, Yes, Page::importantInformation, 0},
        NavigationCase{"InformationGoBack", {A::Continue, A::GoBack}, Yes, Page::introduction, 0},
        NavigationCase{
            "InformationContinue", {A::Continue, A::Continue}, Yes, Page::authentication, 0},
        NavigationCase{"AuthenticationGoBack",
                       {A::Continue, A::Continue, A::GoBack},
                       Yes,
                       Page::importantInformation,
                       0},
        NavigationCase{"AuthenticationGranted",
                       {A::Continue, A::Continue, A::Continue},
                       Yes,
                       Page::uninstall,
                       1},
        NavigationCase{"AuthenticationCancelled",
                       {A::Continue, A::Continue, A::Continue},
                       ScriptedAgent::Cancel,
                       Page::authentication,
                       1},
        NavigationCase{"AuthenticationDenied",
                       {A::Continue, A::Continue, A::Continue},
                       ScriptedAgent::Deny,
                       Page::authentication,
                       1},
        NavigationCase{"AuthenticationClickOwnStep",
                       {A::Continue, A::Continue, A::ClickStep},
                       Yes,
                       Page::authentication,
                       0},
        NavigationCase{"UninstallGoBack",
                       {A::Continue, A::Continue, A::Continue, A::GoBack},
                       Yes,
                       Page::authentication,
                       1},
        NavigationCase{"UninstallGoBackTwice",
                       {A::Continue, A::Continue, A::Continue, A::GoBack, A::GoBack},
                       Yes,
                       Page::importantInformation,
                       1},
        NavigationCase{
            "UninstallBackToStartAndOn",
            {A::Continue, A::Continue, A::Continue, A::GoBack, A::GoBack, A::GoBack, A::Continue},
            Yes,
            Page::importantInformation,
            1},
        // Once granted, authenticating again asks nobody.
        NavigationCase{"AuthenticateAgainAfterGoBack",
                       {A::Continue, A::Continue, A::Continue, A::GoBack, A::Continue},
                       Yes,
                       Page::uninstall,
                       1}),
    [](const ::testing::TestParamInfo<NavigationCase> &info) { return info.param.name; });

} // namespace
} // namespace UninstallerTest
