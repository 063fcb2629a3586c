/*
 * Shows a modal message or input box for a BoxRequest and returns the user's answer. Run is the
 * whole path: construct, Setup, exec, Answer. The constructor places the widgets in a fixed
 * design; Setup fills in the texts, shows or hides the optional parts, and has fitToText work out
 * the final geometry from that design and the measured text. Which optional parts take part is
 * recorded in their visibility, which the later steps query. fitToText overwrites the geometry it
 * starts from, so Run builds a new form for each request.
 */
#include "ui/CustomBoxForm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/display/CustomBoxLayout.h"
#include "foundation/i18n/Language.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/Translate.h"
#include "ui/ControlHelpers.h"
#include "ui/MenuItemStyle.h"
#include "ui/ResourceImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

// The form as designed, at 96 DPI: the group box with the icon and the
// text, the buttons below it at the right.
constexpr QSize kBoxDesignForm(420, 160);
constexpr QRect kBoxDesignGroup(8, 4, 404, 112);
constexpr QPoint kBoxDesignIcon(14, 20);     // in the group box
constexpr int kBoxDesignLabelLeft = 56;      // in the group box, beside the icon
constexpr int kBoxDesignLabelRight = 12;     // the label's distance to the group box's right edge
constexpr int kBoxDesignLabelBottom = 10;
constexpr QSize kBoxDesignButton(88, 28);
constexpr int kBoxDesignButtonGap = 8;
constexpr int kBoxDesignButtonBottom = 8;
// Without an icon the text takes the icon's place and grows by this much.
constexpr int kBoxNoIconWiden = 6;
// The text menu's items.
constexpr int kBoxMenuItemHeight = 28;
constexpr int kBoxMenuItemWidth = 220;
// Wider than any text is wide, for measuring a text's natural width.
constexpr int kBoxUnbounded = 1 << 20;

// Converts from form coordinates, in which the layout is calculated, to those of the group box,
// which its child widgets need. With the group box at (8, 4), a rectangle at (64, 24) moves to
// (56, 20).
QRect inGroup(const QRect &formRect, const QRect &group) { return formRect.translated(-group.topLeft()); }

} // namespace

QString CustomBoxLanguage()
{
    ITranslationEngine *engine = TranslationEngine();
    if (!engine)
        return QString();
    // The result stays empty when the engine has no current language and no translator is set.
    // With a translator but no language yet, the locale decides.
    const QString current = engine->CurrentLangID();
    if (!current.isEmpty() || !GV.Translator)
        return current;
    return GetLocaleLanguage(false);
}

// The label, icon, edit field and eye button are children of the group box, so their positions are
// relative to it; the buttons and the check box are placed on the form itself.
TCustomBoxForm::TCustomBoxForm(QWidget *parent)
    : QDialog(parent), groupBox(new QGroupBox(this)), lblPrompt(new QLabel(groupBox)), Img(new QLabel(groupBox)),
      edText(new QLineEdit(groupBox)), btnShowPwd(new QToolButton(groupBox)), btn1(new QPushButton(this)),
      btn2(new QPushButton(this)), chkOption(new QCheckBox(this)), pmPrompt(new QMenu(this)),
      menuStyle_(new TMenuItemStyle(kBoxMenuItemHeight, kBoxMenuItemWidth))
{
    setObjectName(QStringLiteral("TCustomBoxForm"));
    groupBox->setObjectName(QStringLiteral("GroupBox1"));
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    Img->setObjectName(QStringLiteral("Img"));
    edText->setObjectName(QStringLiteral("edText"));
    btnShowPwd->setObjectName(QStringLiteral("btnShowPwd"));
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2->setObjectName(QStringLiteral("btn2"));
    chkOption->setObjectName(QStringLiteral("chkOption"));
    pmPrompt->setObjectName(QStringLiteral("pmPrompt"));

    resize(kBoxDesignForm);
    groupBox->setGeometry(kBoxDesignGroup);
    lblPrompt->setWordWrap(true);
    // Plain text keeps a "<" in a message from being read as markup, and agrees with fitToText,
    // which measures the string as it stands.
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPrompt->setGeometry(kBoxDesignLabelLeft, kBoxDesignIcon.y(),
                           kBoxDesignGroup.width() - kBoxDesignLabelLeft - kBoxDesignLabelRight,
                           kBoxDesignGroup.height() - kBoxDesignIcon.y() - kBoxDesignLabelBottom);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Img->setGeometry(QRect(kBoxDesignIcon, QSize(iconSize, iconSize)));
    // Placed from the right and bottom edges: x is 420 - 8 - 88 = 324 and y is 160 - 8 - 28 = 124.
    // btn1 then goes to x = 324 - 8 - 88 = 228.
    btn2->setGeometry(kBoxDesignForm.width() - kBoxDesignGroup.x() - kBoxDesignButton.width(),
                      kBoxDesignForm.height() - kBoxDesignButtonBottom - kBoxDesignButton.height(),
                      kBoxDesignButton.width(), kBoxDesignButton.height());
    btn1->setGeometry(btn2->x() - kBoxDesignButtonGap - kBoxDesignButton.width(), btn2->y(),
                      kBoxDesignButton.width(), kBoxDesignButton.height());
    eyeOpen = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed = ResourceIcon(QStringLiteral("eye_closed16"));
    btnShowPwd->setIcon(eyeClosed);
    // A click on the eye leaves the focus in the edit field, and Tab passes the button by.
    btnShowPwd->setFocusPolicy(Qt::NoFocus);
    edText->hide();
    btnShowPwd->hide();
    btn2->hide();
    chkOption->hide();

    pmPrompt->setStyle(menuStyle_);
    // The label is read at the time of the click, so the copy includes a prompt that Setup
    // appended.
    pmPrompt->addAction(QStringLiteral("Copy text to clipboard"), this,
                        [this] { QGuiApplication::clipboard()->setText(lblPrompt->text()); });
    pmPrompt->addSeparator();
    pmPrompt->addAction(QStringLiteral("Close"), this, &TCustomBoxForm::reject);
    lblPrompt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lblPrompt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmPrompt->popup(lblPrompt->mapToGlobal(pos)); });

    // The results are read when a button is clicked, so Setup can still set them after these
    // connections are made.
    connect(btn1, &QPushButton::clicked, this, [this] { done(result1_); });
    connect(btn2, &QPushButton::clicked, this, [this] { done(result2_); });
    // clicked comes from the user and not from setChecked, so filling in the check state in Setup
    // does not run the handler.
    connect(chkOption, &QCheckBox::clicked, this, &TCustomBoxForm::checkBoxClicked);
    connect(btnShowPwd, &QToolButton::clicked, this, [this] { ShowPwdClick(edText, btnShowPwd, eyeOpen, eyeClosed); });

    // This comes before Setup, so the texts of the request are not passed through the form's
    // translation.
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

// setStyle does not take ownership of a style, so the form has to delete it.
TCustomBoxForm::~TCustomBoxForm() { delete menuStyle_; }

void TCustomBoxForm::Setup(const BoxRequest &r)
{
    setWindowTitle(r.caption.trimmed());
    lblPrompt->setText(r.text);
    chkOptionValueRequired = r.checkRequired;

    // Without a translation engine the sets keep their built-in texts.
    const CustomBoxButtons set = CustomBoxButtonSet(r.buttons);
    const QString lang = CustomBoxLanguage();
    max_text_width = set.maxTextWidth;
    // at(0) requires a set with at least one button; a second one is optional.
    btn1->setText(CustomBoxButtonCaption(set.buttons.at(0), lang));
    result1_ = set.buttons.at(0).result;
    btn2->setVisible(set.buttons.size() > 1);
    if (set.buttons.size() > 1) {
        btn2->setText(CustomBoxButtonCaption(set.buttons.at(1), lang));
        result2_ = set.buttons.at(1).result;
    }

    // Must come before fitToText, because a box without an icon gets a wider label, and that
    // geometry goes into the layout.
    loadIcon(r.icon);

    chkOption->setVisible(!r.checkCaption.isEmpty());
    chkOption->setText(r.checkCaption);
    // Without a caption there is no check box, and the state is forced to unchecked so that Answer
    // reports false.
    chkOption->setChecked(!r.checkCaption.isEmpty() && r.checkState);

    // A prompt is what turns the box into an input box; without one, inputText and password are
    // ignored. Text and prompt share the label, with an empty line between them when both are
    // given.
    if (!r.prompt.isEmpty()) {
        lblPrompt->setText(r.text.isEmpty() ? r.prompt : r.text + QStringLiteral("\n\n") + r.prompt);
        edText->setVisible(true);
        edText->setText(r.inputText);
        if (r.password) {
            MaskWithAsterisks(edText);
            btnShowPwd->setIcon(eyeClosed);
        }
        btnShowPwd->setVisible(r.password);
    } else {
        edText->setVisible(false);
        edText->clear();
        btnShowPwd->setVisible(false);
    }
    DefButton = r.defaultButton;
    // Comes last, since it measures the texts and reads the visibility set above.
    fitToText();
}

void TCustomBoxForm::loadIcon(int icon)
{
    const int size = Img->height();
    QIcon picture;
    switch (icon) {
    case kBoxIconWarning: picture = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this); break;
    case kBoxIconError: picture = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this); break;
    case kBoxIconInformation:
        picture = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
        break;
    case kBoxIconQuestion: picture = style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this); break;
    case kBoxIconShield: picture = ResourceIcon(QStringLiteral("shield32")); break;
    default: break;
    }
    // An icon number outside the cases leaves the picture null, and the box is then laid out
    // without an icon.
    if (!picture.isNull()) {
        Img->setPixmap(picture.pixmap(size, size));
        Img->show();
        return;
    }
    Img->hide();
    // The label starts at the icon's left edge. In the design its width becomes 404 - 2 * 14 + 6 =
    // 382 instead of the 336 it has beside an icon.
    lblPrompt->setGeometry(Img->x(), lblPrompt->y(), groupBox->width() - 2 * Img->x() + kBoxNoIconWiden,
                           lblPrompt->height());
}

void TCustomBoxForm::fitToText()
{
    // The form is not shown yet, so its style is applied now; measuring before that could use a
    // font that changes later.
    ensurePolished();
    const QFontMetrics metrics(lblPrompt->font());
    const QString text = lblPrompt->text();
    // Without word wrap only the text's own line breaks count, so the width is that of its longest
    // line.
    const QSize natural = metrics.boundingRect(QRect(0, 0, kBoxUnbounded, kBoxUnbounded), Qt::TextExpandTabs, text).size();
    QSize measured = natural;
    // Only a text that reaches the limit is measured again with wrapping. With a limit of 500, a
    // text 300 wide keeps its natural size, while one of exactly 500 is already wrapped.
    if (natural.width() >= max_text_width)
        measured = metrics
                       .boundingRect(QRect(0, 0, CustomBoxTextWidth(natural.width(), max_text_width), kBoxUnbounded),
                                     Qt::TextWordWrap | Qt::TextExpandTabs, text)
                       .size();

    CustomBoxShape shape;
    shape.form = size();
    shape.groupBox = groupBox->geometry();
    // The label's geometry is relative to the group box; the layout takes all rectangles in form
    // coordinates.
    shape.label = lblPrompt->geometry().translated(groupBox->pos());
    // isVisible is false for all children until the form is shown. isVisibleTo tells whether a
    // child would appear with the form, which is what counts here and below.
    shape.iconHeight = Img->isVisibleTo(this) ? Img->height() : 0;
    shape.iconTop = Img->y();
    shape.btn1 = btn1->geometry();
    shape.btn2 = btn2->geometry();
    shape.checkBoxHeight = chkOption->sizeHint().height();
    shape.editHeight = edText->sizeHint().height();
    // The eye button is a square as high as the edit field.
    shape.eyeButtonWidth = shape.editHeight;

    CustomBoxContent content;
    content.text = measured;
    content.twoButtons = btn2->isVisibleTo(this);
    content.checkBox = chkOption->isVisibleTo(this);
    content.checkBoxCaptionWidth = chkOption->sizeHint().width();
    content.edit = edText->isVisibleTo(this);
    content.eyeButton = btnShowPwd->isVisibleTo(this);

    const CustomBoxLayout box = LayoutCustomBox(shape, content);
    // The form has no layout manager, so the positions set below hold just for this size, and the
    // user must not be able to change it.
    setFixedSize(box.form);
    groupBox->setGeometry(box.groupBox);
    // The offset is taken from the new group box rectangle, since the layout may have moved it
    // from its design place.
    lblPrompt->setGeometry(inGroup(box.label, box.groupBox));
    btn1->setGeometry(box.btn1);
    btn2->setGeometry(box.btn2);
    if (content.checkBox)
        chkOption->setGeometry(box.checkBox);
    if (content.edit) {
        edText->setGeometry(inGroup(box.edit, box.groupBox));
        if (content.eyeButton)
            btnShowPwd->setGeometry(inGroup(box.eyeButton, box.groupBox));
    }
}

void TCustomBoxForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The second button becomes the default only when asked for and shown; other values of
    // DefButton fall back to the first.
    QPushButton *def = (DefButton == 2 && btn2->isVisibleTo(this)) ? btn2 : btn1;
    btn1->setDefault(def == btn1);
    btn2->setDefault(def == btn2);
    // A required check box that starts ticked leaves the button usable at once.
    btn1->setEnabled(!chkOptionValueRequired || chkOption->isChecked());
    // The focus is set here and not in Setup because SetFocusQK refuses controls that are not
    // visible yet. It also refuses a default button disabled just above, and the focus then stays
    // where Qt put it.
    if (edText->isVisibleTo(this))
        SetFocusQK(edText);
    else
        SetFocusQK(def);
}

void TCustomBoxForm::checkBoxClicked()
{
    if (!chkOptionValueRequired)
        return;
    // The button is enabled before the focus moves on, because focusNextChild skips disabled
    // widgets.
    btn1->setEnabled(chkOption->isChecked());
    focusNextChild();
}

// Esc, the window's close button and the menu's Close all arrive here, so each gives the box's own
// cancel result and not QDialog's.
void TCustomBoxForm::reject() { done(kBoxResultCancel); }

BoxAnswer TCustomBoxForm::Answer() const
{
    BoxAnswer a;
    a.result = result();
    // exec has hidden the form by now, so isVisible would be false; isVisibleTo still tells
    // whether the field was part of the box. The text is returned for a cancelled box too, so
    // callers must look at the result first.
    a.inputText = edText->isVisibleTo(this) ? edText->text() : QString();
    a.checkState = chkOption->isChecked();
    return a;
}

BoxAnswer TCustomBoxForm::Run(const BoxRequest &request, QWidget *parent)
{
    TCustomBoxForm form(parent);
    form.Setup(request);
    form.exec();
    return form.Answer();
}
