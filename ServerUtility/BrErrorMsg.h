#pragma once
// The modal dialog that reports a failed operation: the message beside a column of
// buttons, an optional details pane and a help pane chosen by the result code. Every part
// is a child found again by its object name; the dialog keeps no pointers.

#include <QDialog>

#include <string>

class QSize;

class BrErrorMsg : public QDialog
{
    Q_OBJECT

public:
    explicit BrErrorMsg(QWidget *parent);
    ~BrErrorMsg() override;

    // Fills the dialog for one report and runs it modally; QDialog::exec's result.
    int showError(int code, const QString &message, const QString &details);
    // Byte strings are taken as Latin-1.
    void showError(int code, const std::string &message, const std::string &details);

    // The natural size of the message row once the message is set.
    QSize setSimpleText(const QString &message);
    void setHelpForCode(int code);
    void setDetailText(const QString &details);
    // Shows or hides a pane and grows or shrinks the dialog by its height.
    void toggleSection(const QString &paneName);

private slots:
    void errorMsgOkButtonAction();
    void errorMsgDetailsButtonAction();
    void errorMsgHelpButtonAction();
};
