#pragma once
// The server utility's window: host name, server buttons kept in step with the licence
// server every five seconds, and the tasks that start, stop and re-read it. Widgets are
// children found again by object name; the window keeps no state of its own.

#include "ServerUtility/BrLicenseToolsCommon.h"

#include <string>

class QPushButton;

class LicenseUtilityWindow : public BrLicenseToolsCommon
{
    Q_OBJECT

public:
    explicit LicenseUtilityWindow(QWidget *parent = nullptr);
    ~LicenseUtilityWindow() override;

    // Builds every widget, makes the first rights request (which may show the password
    // dialog) and the first status query. Called once, before the window is shown.
    void buildUi();
    QWidget *buildServerTab();

    // Texts for a log display.
    std::string readServerLog();
    std::string readStatusLog();
    QWidget *buildLogTab();
    QWidget *buildStatTab();

    void refreshServerControls(bool busy);
    void setServerButtonsDisabled(bool start, bool stop, bool reread);
    void beginServerTask(QPushButton *nextDefault, const std::string &progress);
    void reportServerTaskError(int code);

protected:
    void taskFinished() override;

private slots:
    void startServer();
    void stopServer();
    void rereadLicenses();
    void authenticateRoot();
    void updateLog();
    void updateServerStatus();
};
