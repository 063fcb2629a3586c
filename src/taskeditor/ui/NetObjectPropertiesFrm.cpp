/*
 * Runs the properties dialog of a folder or file on a remote connection, on top of the shared
 * source properties dialog. FormShow hands the connection to the filter frame and fills the
 * controls; a change of the path refills the levels and the title, browsing writes its pick into
 * the path edit, and OK passes the input to confirm.
 */
#include "taskeditor/ui/NetObjectPropertiesFrm.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"
#include "foundation/files/PathText.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/text/Translate.h"
#include "taskeditor/ObjectPropertiesState.h"
#include "taskeditor/ui/FileFiltersFram.h"
#include "taskeditor/ui/SourceChoosers.h"
#include "ui/ControlHelpers.h"
#include "ui/SystemImageList.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

TNetObjectPropertiesForm::TNetObjectPropertiesForm(QWidget *parent) : TSourcePropertiesDialog(true, parent)
{
    setObjectName(QStringLiteral("NetObjectPropertiesForm"));
    pnlParams->hide();
    connect(edPath, &QLineEdit::textChanged, this, &TNetObjectPropertiesForm::edPathChange);
    connect(btnBrowse, &QPushButton::clicked, this, &TNetObjectPropertiesForm::btnBrowseClick);
    connect(btnOK, &QPushButton::clicked, this, &TNetObjectPropertiesForm::btnOKClick);
    if (GV.Translator)
        GV.Translator->TranslateForm(this);
}

void TNetObjectPropertiesForm::FormShow()
{
    startShow(IsPathEditable_in, IsPathSelectable_in);
    // The filter frame expects its host fields before its Init, so they are set ahead of
    // showFilter.
    FileFiltersFrame->DataType_in = DataType_in;
    FileFiltersFrame->Connection_in = Connection_in;
    showFilter(ObjectProperties::IsFileObject(SD_in.ObjectType));
    // Called outright because textChanged comes only when the text differs. The levels must be
    // filled before the stored one can be selected.
    edPathChange();
    selectStoredLevel();
    edPathExit();
}

void TNetObjectPropertiesForm::edPathChange()
{
    QString path = edPath->text().trimmed();
    // Drops one trailing slash for the levels and the title, "/docs/" becoming "/docs", while the
    // size test keeps the root "/". The edit itself keeps the text as typed.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const bool isFile = ObjectProperties::IsFileObject(SD_in.ObjectType);
    refillLevels(path, isFile);
    lblTitle->setText(ObjectProperties::Title(path, isFile, true));
}

void TNetObjectPropertiesForm::edPathExit() { applyPathPattern(); }

void TNetObjectPropertiesForm::btnOKClick()
{
    newConnection_out = Connection_in;
    confirm(pathInput(IsPathEditable_in));
}

void TNetObjectPropertiesForm::btnBrowseClick()
{
    const bool isFile = ObjectProperties::IsFileObject(SD_in.ObjectType);
    TRemoteChooserRequest request;
    request.Title = ObjectProperties::BrowseTitle(edPath->text().trimmed(), isFile, true);
    request.DataType_in = DataType_in;
    request.SelectedConnection = Connection_in;
    request.rootType = 1;
    request.CheckBoxes = false;
    request.IsShowFiles_in = isFile;
    // The connection is fixed here, so newConnection_out is filled from Connection_in after a pick
    // as well as on OK.
    request.IsConnectionEditable_in = false;
    request.ReferrerFrom_in = 1;
    TMassSourceData picked;
    if (!ChooseRemoteSources(this, request, picked))
        return;
    newConnection_out = Connection_in;
    if (picked.isEmpty())
        return;
    const TSourceData &node = picked.first();
    if (isFile && !ObjectProperties::IsFileObject(node.ObjectType)) {
        WarningBox(Tr(QStringLiteral("[959]Необходимо выбрать файл.")));
        return;
    }
    // Set before the text: setText runs edPathChange, which reads this type for the levels and the
    // title.
    SD_in.ObjectType = node.ObjectType;
    edPath->setText(node.FullPath);
    edPathExit();
}
