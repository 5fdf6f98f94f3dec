#include "ServerUtility/BrErrorMsg.h"

#include "Core/Licensing/resultcodes.h"
#include "ServerUtility/helppages.h"
#include "ServerUtility/latin1text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int dialogMinimumWidth = 450;
constexpr int dialogMinimumHeight = 150;
constexpr int buttonWidth = 100;
constexpr int margin = 60;

} // namespace

BrErrorMsg::BrErrorMsg(QWidget *parent) : QDialog(parent, Qt::WindowFlags())
{
    setObjectName(tr("errorMsgBox"));
    setWindowTitle(tr("Brellin Licensing Error"));
    setMinimumSize(dialogMinimumWidth, dialogMinimumHeight);

    auto *simple = new QLabel(tr("Error."), this);
    simple->setObjectName(tr("errorMsgSimple"));

    auto *detail = new QTextBrowser(this);
    detail->setObjectName(tr("errorMsgDetail"));
    // Long lines stay whole and scroll sideways, which keeps columns in the details aligned.
    detail->setLineWrapMode(QTextEdit::NoWrap);
    detail->hide();

    auto *help = new QTextBrowser(this);
    help->setObjectName(tr("errorMsgHelp"));
    help->setOpenExternalLinks(true);
    help->hide();

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(tr("errorMsgBoxOk"));
    ok->setDefault(true);
    ok->setFixedWidth(buttonWidth);
    connect(ok, &QPushButton::clicked, this, &BrErrorMsg::errorMsgOkButtonAction);

    auto *detailsButton = new QPushButton(tr("Details..."), this);
    detailsButton->setObjectName(tr("errorMsgBoxDetails"));
    detailsButton->setFixedWidth(buttonWidth);
    detailsButton->hide();
    connect(detailsButton, &QPushButton::clicked, this, &BrErrorMsg::errorMsgDetailsButtonAction);

    auto *helpButton = new QPushButton(tr("Help ?"), this);
    helpButton->setObjectName(tr("errorMsgBoxHelp"));
    helpButton->setFixedWidth(buttonWidth);
    connect(helpButton, &QPushButton::clicked, this, &BrErrorMsg::errorMsgHelpButtonAction);

    auto *buttonBox = new QVBoxLayout;
    // A layout is a QObject too, so once it is nested in the dialog's layout setSimpleText can
    // find it by this name.
    buttonBox->setObjectName(tr("buttonBox"));
    buttonBox->addWidget(ok);
    buttonBox->addWidget(detailsButton);
    buttonBox->addWidget(helpButton);

    auto *topRow = new QHBoxLayout;
    topRow->addWidget(simple);
    topRow->addLayout(buttonBox);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(detail);
    layout->addWidget(help);
}

BrErrorMsg::~BrErrorMsg() = default;

int BrErrorMsg::showError(int code, const QString &message, const QString &details)
{
    // These three codes are titled as a report, every other code as an error.
    const bool report =
        code == ResultOk || code == ResultServerNotInstalled || code == ResultServerObsolete;
    setWindowTitle(report ? tr("Brellin Licensing Report") : tr("Brellin Licensing Error"));

    const QSize row = setSimpleText(message);
    setHelpForCode(code);
    setDetailText(details);

    if (auto *helpButton = findChild<QPushButton *>(tr("errorMsgBoxHelp")))
        helpButton->setVisible(code != ResultOk);
    if (auto *detailsButton = findChild<QPushButton *>(tr("errorMsgBoxDetails")))
        detailsButton->setVisible(!details.isEmpty());

    // A row of 500 by 80 gives 560 by 150: the margin is added first, then the minimum applies.
    // This also takes back the height that a pane opened in an earlier report had added, as both
    // panes are hidden again by now.
    resize(std::max(row.width() + margin, dialogMinimumWidth),
           std::max(row.height() + margin, dialogMinimumHeight));
    setMinimumSize(dialogMinimumWidth, dialogMinimumHeight);
    return exec();
}

void BrErrorMsg::showError(int code, const std::string &message, const std::string &details)
{
    showError(code, latin1Text(message), latin1Text(details));
}

QSize BrErrorMsg::setSimpleText(const QString &message)
{
    auto *simple = findChild<QLabel *>(tr("errorMsgSimple"));
    // QSize() is -1 by -1, which showError's minimums absorb.
    if (!simple)
        return QSize();
    simple->setText(message);
    const QSize label = simple->sizeHint();
    const auto *buttonBox = findChild<QVBoxLayout *>(tr("buttonBox"));
    const QSize buttons = buttonBox ? buttonBox->sizeHint() : QSize(0, 0);
    // The label and the buttons stand side by side, so widths add up and the taller one sets the
    // height: 300 by 20 beside 100 by 90 gives 400 by 90.
    return QSize(buttons.width() + label.width(), std::max(buttons.height(), label.height()));
}

void BrErrorMsg::setHelpForCode(int code)
{
    auto *help = findChild<QTextBrowser *>(tr("errorMsgHelp"));
    if (!help)
        return;
    if (code != ResultOk)
        help->setHtml(latin1Text(Brellin::HelpPages::buildHelpPage(code)));
    help->hide();
}

void BrErrorMsg::setDetailText(const QString &details)
{
    auto *detail = findChild<QTextBrowser *>(tr("errorMsgDetail"));
    if (!detail)
        return;
    detail->setText(details);
    detail->hide();
}

void BrErrorMsg::toggleSection(const QString &paneName)
{
    auto *pane = findChild<QTextBrowser *>(paneName);
    if (!pane)
        return;
    // Read before the pane changes, so that the layout's own reaction does not enter the sum.
    const QSize current = size();
    // isHidden tells the pane's own state; isVisible would also be false while the dialog itself
    // is not on screen.
    if (!pane->isHidden()) {
        const int height = pane->sizeHint().height();
        pane->hide();
        resize(current.width(), current.height() - height);
    } else {
        pane->show();
        // The same size hint is added here and taken off when hiding: with a hint of 192, a height
        // of 150 grows to 342 and returns to 150.
        const int height = pane->sizeHint().height();
        resize(current.width(), current.height() + height);
    }
}

void BrErrorMsg::errorMsgOkButtonAction()
{
    accept();
}

void BrErrorMsg::errorMsgDetailsButtonAction()
{
    toggleSection(tr("errorMsgDetail"));
}

void BrErrorMsg::errorMsgHelpButtonAction()
{
    toggleSection(tr("errorMsgHelp"));
}
