#pragma once
// The uninstaller's wizard: five steps over the package's background image. The checked
// step indicator is the wizard's only record of where it stands.

#include "Platform/authorization.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>

#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

class BKSUninstaller : public QGraphicsView
{
    Q_OBJECT

public:
    explicit BKSUninstaller(QWidget *parent = nullptr);
    ~BKSUninstaller() override;

    void setupView();
    void buildUi();

    void showIntroduction();
    void showImportantInformation();
    void showAuthentication();
    void showUninstall();

    bool authenticateAdmin(bool interactive);
    bool hasToolRight(AuthorizationRef *reference, const std::string &toolPath);
    void runUninstall();

public slots:
    void continueAction();
    void goBackAction();

protected:
    QPixmap background;
    QGraphicsScene scene;
    QTextEdit *textBox = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *goBackButton = nullptr;
    QPushButton *continueButton = nullptr;
    QPushButton *closeButton = nullptr;
    QRadioButton *introButton = nullptr;
    QRadioButton *readMeButton = nullptr;
    QRadioButton *authenticateButton = nullptr;
    QRadioButton *uninstallButton = nullptr;
    QRadioButton *finishUpButton = nullptr;

private:
    void showStep(QRadioButton *step, bool goBackEnabled, const QString &title,
                  const QString &html);
    void setProgressVisible(bool visible);
    // Reads the helper's output into textBox, one paragraph per piece read.
    void copyOutput(FILE *pipe);
    void showFinishUp();
    void showErrorPage(const QString &html, bool goBackEnabled);
    void showScriptFailure(int waitStatus);
};
