/*
 * Runs the properties dialog of a local or network object, adding the volume binding and the
 * share's credentials to the common parameter panel. Each change of the path goes through
 * edPathChange, which cleans the text, decides what the panel shows and refills levels and title;
 * edPathExit makes the replacements meant for a finished path. Whether gbAccessParam is hidden is
 * the shared flag by which OK and browsing decide if login and password count.
 */
#include "taskeditor/ui/ObjectPropertiesFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/Translate.h"
#include "taskeditor/ObjectPropertiesState.h"
#include "taskeditor/SelectFolderState.h"
#include "taskeditor/ui/FileFiltersFram.h"
#include "taskeditor/ui/SourceChoosers.h"
#include "ui/ControlHelpers.h"
#include "ui/ResourceImages.h"
#include "ui/SystemImageList.h"
#include "ui/VolumeBindFram.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

TObjectPropertiesForm::TObjectPropertiesForm(QWidget *parent)
    : TSourcePropertiesDialog(false, parent), VolumeBindFrame(new TVolumeBindFrame(pnlParams)),
      gbAccessParam(new QGroupBox(Tr(QStringLiteral("[560] Доступ к сетевой папке ")), pnlParams)),
      edLogin(new QLineEdit(gbAccessParam)), edPassword(new QLineEdit(gbAccessParam)),
      btnShowPwd(new QToolButton(gbAccessParam)), btnTestSource(new QPushButton(Tr(QStringLiteral("[456]Тест")), gbAccessParam))
{
    setObjectName(QStringLiteral("ObjectPropertiesForm"));
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    MaskWithAsterisks(edPassword);
    eyeOpen_ = ResourceIcon(QStringLiteral("eye_open16"));
    eyeClosed_ = ResourceIcon(QStringLiteral("eye_closed16"));
    // The closed eye matches the password edit, which starts masked.
    btnShowPwd->setIcon(eyeClosed_);
    auto *grid = new QGridLayout(gbAccessParam);
    grid->addWidget(new QLabel(Tr(QStringLiteral("[930]Логин")), gbAccessParam), 0, 0);
    grid->addWidget(edLogin, 0, 1);
    grid->addWidget(new QLabel(Tr(QStringLiteral("[304]Пароль")), gbAccessParam), 1, 0);
    auto *pwdRow = new QHBoxLayout;
    pwdRow->addWidget(edPassword, 1);
    pwdRow->addWidget(btnShowPwd);
    grid->addLayout(pwdRow, 1, 1);
    grid->addWidget(btnTestSource, 1, 2);
    paramsLayout->addWidget(VolumeBindFrame);
    paramsLayout->addWidget(gbAccessParam);

    // The two frames work with this form's own controls through these pointers. They are set
    // before the signals are connected, so edPathChange cannot reach the binding frame without its
    // path edit.
    VolumeBindFrame->edPath = edPath;
    FileFiltersFrame->gbAccessParam = gbAccessParam;
    FileFiltersFrame->edLogin = edLogin;
    FileFiltersFrame->edPassword = edPassword;
    connect(edPath, &QLineEdit::textChanged, this, &TObjectPropertiesForm::edPathChange);
    connect(btnBrowse, &QPushButton::clicked, this, &TObjectPropertiesForm::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TObjectPropertiesForm::btnOKClick);
    connect(btnTestSource, &QPushButton::clicked, this, &TObjectPropertiesForm::btnTestSourceClick);
    connect(btnShowPwd, &QToolButton::clicked, this, [this] { ShowPwdClick(edPassword, btnShowPwd, eyeOpen_, eyeClosed_); });
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TObjectPropertiesForm::FormShow()
{
    startShow(isPathEditable_in, isPathSelectable_in);
    // Without stored credentials the two edits are left as they are.
    if (!SD_in.ObjectAccessParam.isEmpty()) {
        QString login, password;
        ParseAccessParam(SD_in.ObjectAccessParam, login, password);
        edLogin->setText(login);
        edPassword->setText(password);
    }
    showFilter(ObjectProperties::IsFileObject(SD_in.ObjectType));
    // Called outright, since a path equal to the edit's present text raises no textChanged and the
    // panel would stay unset. It also fills the levels that selectStoredLevel picks from.
    edPathChange();
    selectStoredLevel();
    edPathExit();
}

void TObjectPropertiesForm::edPathChange()
{
    const QString cleaned = ObjectProperties::WithoutForwardSlashes(edPath->text());
    if (cleaned != edPath->text()) {
        // Blocks the signal so that writing the cleaned text does not enter this method again; the
        // rest of this call already works with that text.
        const QSignalBlocker block(edPath);
        // setText moves the cursor to the end, so the position is saved and limited to the new
        // length: position 5 in a text cleaned down to 3 characters becomes 3.
        const int cursor = edPath->cursorPosition();
        edPath->setText(cleaned);
        edPath->setCursorPosition(std::min<int>(cursor, cleaned.size()));
    }
    const QString path = edPath->text().trimmed();
    const bool credentials = ObjectProperties::ShowsCredentials(path);
    gbAccessParam->setVisible(credentials);
    // Has to come before the panel is sized, because the frame's hidden flag is read below to see
    // whether the binding takes part.
    VolumeBindFrame->SetVolumeBindControls();
    const bool isFile = ObjectProperties::IsFileObject(SD_in.ObjectType);
    refillLevels(path, isFile);
    lblTitle->setText(ObjectProperties::Title(path, isFile, false));
    // The panel is as high as what it shows (fixed heights left empty bands
    // around the binding's one row); with nothing to show it hides.
    const bool volume = !VolumeBindFrame->isHidden();
    pnlParams->setVisible(credentials || volume);
    if (QLayout *params = pnlParams->layout()) {
        // A layout caches its size hint; dropping the cache makes the height follow the groups
        // just shown or hidden.
        params->invalidate();
        pnlParams->setFixedHeight(params->sizeHint().height());
    } else {
        // Without a layout there is no hint to ask, so the height comes from ParamPanelHeight,
        // scaled for this dialog.
        pnlParams->setFixedHeight(MyScale(ObjectProperties::ParamPanelHeight(credentials, volume), this));
    }
}

void TObjectPropertiesForm::edPathExit()
{
    const QString replaced = TSelectFolderState::WithConnectedDrivePlaceholder(edPath->text());
    if (replaced != edPath->text()) {
        // Blocked so that the replacement does not run edPathChange, which would refill the levels
        // after FormShow has selected the stored one.
        const QSignalBlocker block(edPath);
        edPath->setText(replaced);
    }
    applyPathPattern();
}

void TObjectPropertiesForm::btnOKClick()
{
    ObjectProperties::TObjectInput input = pathInput(isPathEditable_in);
    // isHidden tells the group's own flag, unlike isVisible, which is also false while a parent is
    // not shown. The edits may still hold text after the path stopped being a share; this flag
    // marks whether they count.
    input.Credentials = !gbAccessParam->isHidden();
    input.Login = edLogin->text();
    input.Password = edPassword->text();
    confirm(input);
}

void TObjectPropertiesForm::btnBrowseClick()
{
    btnBrowse->setEnabled(false);
    const bool isFile = SD_in.ObjectType == otFile;
    QString start = edPath->text().trimmed();
    // Only a folder or a file starts the chooser at its own path; an object of another type starts
    // at the root of drive C.
    if (SD_in.ObjectType != otFolder && !isFile)
        start = QStringLiteral("c:\\");
    // Remembers the notation of the path: the chooser gets the normal form, and the pick is turned
    // back into the volume form below, so browsing does not change how the path is written.
    const bool volumeForm = IsVolumeNamePresent(start);
    if (volumeForm)
        start = VolumeToNormal(start);
    TLocalChooserRequest request;
    request.Title = ObjectProperties::BrowseTitle(start, isFile, false);
    request.selectedPath_in = start;
    request.isShowFiles_in = isFile;
    request.CheckSupport_in = false;
    // Read before the pick is applied, because setText below runs edPathChange, which may show or
    // hide the group.
    const bool credentials = !gbAccessParam->isHidden();
    if (credentials)
        request.AccessParam_in = PackAccessParam(edLogin->text(), edPassword->text());
    TMassSourceData picked;
    const bool chosen = ChooseLocalSources(this, request, picked);
    // Restored from the flag and not simply to true, and ahead of all the returns below, so that a
    // cancelled or refused pick does not leave the button disabled.
    btnBrowse->setEnabled(isPathSelectable_in);
    if (!chosen || picked.isEmpty() || picked.first().FullPath.isEmpty())
        return;
    const TSourceData &result = picked.first();
    // A file object takes nothing but a file; the path and the credentials stay as they were after
    // the warning.
    if (isFile && result.ObjectType != otFile) {
        WarningBox(Tr(QStringLiteral("[959]Необходимо выбрать файл.")));
        return;
    }
    edPath->setText(volumeForm ? NormalToVolume(result.FullPath) : result.FullPath);
    // The chooser's credentials replace the typed ones only if the group was shown beforehand and
    // the pick carries some; an empty value keeps what the user entered.
    if (credentials && !result.ObjectAccessParam.isEmpty()) {
        QString login, password;
        ParseAccessParam(result.ObjectAccessParam, login, password);
        edLogin->setText(login);
        edPassword->setText(password);
    }
    // Setting the text from code is not leaving the edit, so the steps for a finished path are run
    // by hand.
    edPathExit();
}

void TObjectPropertiesForm::btnTestSourceClick()
{
    // The test runs on a temporary state filled from the edits, so credentials can be tried before
    // OK and SD_in stays unchanged. Of the focus results only Login is acted on here.
    TSelectFolderState test;
    test.Path = edPath->text().trimmed();
    test.Login = edLogin->text();
    test.Password = edPassword->text();
    TSelectFolderState::Focus focus;
    test.TestConnection(focus);
    if (focus == TSelectFolderState::Focus::Login)
        SetFocusQK(edLogin);
}
