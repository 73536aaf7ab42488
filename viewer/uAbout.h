#pragma once

// The About dialog: program name and version, a notice, credits and three links.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* mainWindow); // Label1 takes the main window's caption

    QLabel* Label1;
    QLabel* Label2;
    QScrollArea* ScrollBox1;
    QLabel* Image1;
    QPlainTextEdit* Memo1 = nullptr; // the credits, made when the dialog is first shown
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* Button1;

    // Addresses the links open.
    static QString MailLink();
    static QString WebLink();
    static QString StudioLink();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate(QWidget* mainWindow);
    void CreateMemo(); // a text box lays its text out, loading the fonts, as soon as it is made
    void Label3Click();
    void Label4Click();
    void Image1Click();
    void Button1Click();

    bool laidOut_ = false; // the sizes and the banner, done when first shown
};
