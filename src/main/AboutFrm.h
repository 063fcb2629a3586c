#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// "DD.MM.YYYY" (the release date of the global record) in the short date
// format; the text itself when it is no such date.
QString AboutReleaseDate(const QString &dateVer);

// The support page in the browser, with the stored contact address.
void OpenFeedBackPage();

// The about box of the help menu: logo, program name and version, release
// and build dates, the web site and the support address.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *ImgLogo;
    QLabel *lblTitle;
    QLabel *lblDateVer;
    QLabel *lblDateBuild;
    QLabel *Label1;
    QLabel *lblCorpLink;
    QLabel *lblEmail;
    QLabel *lblMail;
    QPushButton *btnOK;

    void Init();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
