/*
 * Shows the program's name, release and build dates, and links to the website and the feedback
 * page. The constructor builds the widgets, fixed texts and layout; Init then fills in the title,
 * dates and logo, so it has to run before the dialog is of use. The link labels send their mouse
 * events through eventFilter, which opens the browser. OpenFeedBackPage stands outside the class
 * and needs no dialog.
 */
#include "main/AboutFrm.h"

#include "catalogue/stores/Params.h"
#include "foundation/diagnostics/Diagnostics.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/net/NetSettings.h"
#include "foundation/system/Launch.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/LDateTime.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A label drawn as a link: blue, underlined, with the hand cursor.
void makeAboutLink(QLabel *label, QObject *filter)
{
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    // Plain text keeps QLabel from reading the address as rich text; the link look comes from the
    // font and colour alone.
    label->setTextFormat(Qt::PlainText);
    // QLabel has no clicked signal, so the filter object has to catch the mouse events itself.
    label->installEventFilter(filter);
}

} // namespace

QString AboutReleaseDate(const QString &dateVer)
{
    bool okDay = false, okMonth = false, okYear = false;
    // Day, month and year are read at fixed places: "05.03.2024" gives 5, 3 and 2024. The
    // characters between them are not looked at.
    const int day = dateVer.mid(0, 2).toInt(&okDay);
    const int month = dateVer.mid(3, 2).toInt(&okMonth);
    const int year = dateVer.mid(6, 4).toInt(&okYear);
    // Text that does not give a real calendar date, such as "31.02.2024" or an empty one, is shown
    // just as it came.
    if (!okDay || !okMonth || !okYear || !QDate(year, month, day).isValid())
        return dateVer;
    return LDateToStr(true, EncodeDateTime(year, month, day));
}

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent), ImgLogo(new QLabel(this)), lblTitle(new QLabel(this)), lblDateVer(new QLabel(this)),
      lblDateBuild(new QLabel(this)), Label1(new QLabel(this)), lblCorpLink(new QLabel(this)),
      lblEmail(new QLabel(this)), lblMail(new QLabel(this)), btnOK(new QPushButton(this))
{
    // Every widget is created with the dialog as parent, so Qt deletes them with it.
    setObjectName(QStringLiteral("TAboutForm"));
    for (auto [w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
             {ImgLogo, "ImgLogo"}, {lblTitle, "lblTitle"}, {lblDateVer, "lblDateVer"}, {lblDateBuild, "lblDateBuild"},
             {Label1, "Label1"}, {lblCorpLink, "lblCorpLink"}, {lblEmail, "lblEmail"}, {lblMail, "lblMail"},
             {btnOK, "btnOK"}})
        w->setObjectName(QLatin1String(name));
    setWindowTitle(Tr(QStringLiteral("[140]О программе...")));
    ImgLogo->setFixedSize(96, 96);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblTitle->setFont(bold);
    Label1->setText(QStringLiteral("Website:"));
    lblEmail->setText(QStringLiteral("E-mail:"));
    // The path after the site address goes through Tr, so the link can differ by language. The
    // label's text is also the address that a click opens.
    lblCorpLink->setText(SiteAddress() + Tr(QStringLiteral("[578]/ru/")));
    lblMail->setText(SupportAddress());
    makeAboutLink(lblCorpLink, this);
    makeAboutLink(lblMail, this);
    btnOK->setText(Tr(QStringLiteral("[810]OK")));
    // As the default button, OK also answers the Enter key.
    btnOK->setDefault(true);

    auto *links = new QGridLayout;
    links->addWidget(Label1, 0, 0);
    links->addWidget(lblCorpLink, 0, 1);
    links->addWidget(lblEmail, 1, 0);
    links->addWidget(lblMail, 1, 1);
    // The second column takes the spare width, which keeps the captions close to their links.
    links->setColumnStretch(1, 1);
    auto *texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblDateVer);
    texts->addWidget(lblDateBuild);
    texts->addSpacing(MyScale(8, this));
    texts->addLayout(links);
    auto *top = new QHBoxLayout;
    top->addWidget(ImgLogo, 0, Qt::AlignTop);
    top->addSpacing(MyScale(12, this));
    top->addLayout(texts, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(btnOK, 0, Qt::AlignRight);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Runs last, when all child widgets and their first texts exist. Without a translator the
    // texts set above remain.
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TAboutForm::Init()
{
    lblDateVer->setText(Tr(QStringLiteral("[613]Дата выпуска:")) + QLatin1Char(' ') + AboutReleaseDate(GV.DateVer));
    // The build date is the modification time of the running executable, so anything that rewrites
    // the file or changes its time changes the date shown.
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    lblDateBuild->setText(Tr(QStringLiteral("[907]Дата сборки:")) + QLatin1Char(' ')
                          + LDateToStr(true, FromQDateTime(built)));
    lblTitle->setText(GV.AppNameVer);
    LoadPNG_fromRES_to_TImage(ImgLogo, QStringLiteral("Logo96"));
}

void OpenFeedBackPage()
{
    QString contact;
    try {
        // Reading the parameter may throw, for instance when the dialog is opened before they are
        // loaded. The contact then stays empty and the page still opens.
        contact = GetParam(QStringLiteral("ContactEmail"), QString());
    } catch (const std::exception &) {
        // parameters not loaded: no contact address
    }
    OpenURLInBrowser(FeedBackPageUrl(contact));
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first because the cast to QMouseEvent is valid only for mouse events.
    // Acting on release and only for the left button matches how buttons behave.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lblCorpLink) {
            OpenURLInBrowser(lblCorpLink->text());
            // Returning true ends the event here, so the label does not handle it as well.
            return true;
        }
        // The mail label shows the support address, but a click opens the feedback page in the
        // browser, not a mail program.
        if (watched == lblMail) {
            OpenFeedBackPage();
            return true;
        }
    }
    // Everything else, including other buttons and other objects, takes the usual way.
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::keyPressEvent(QKeyEvent *event)
{
    // F1 is handled here and goes no further; other keys must reach QDialog, which closes on
    // Escape and presses the default button on Enter.
    if (event->key() == Qt::Key_F1) {
        RunHelp(HelpAddress());
        return;
    }
    QDialog::keyPressEvent(event);
}
