#pragma once
#include "taskeditor/ui/SourcePropertiesDialog.h"

// The properties of a folder or file on a remote connection (FTP, SFTP,
// WebDAV, cloud): its path, the level kept in the backup and the file
// filter. Set SD_in, the path flags, DataType_in and Connection_in,
// exec(); after OK read SD_out and newConnection_out.
class TNetObjectPropertiesForm : public TSourcePropertiesDialog {
    Q_OBJECT
public:
    explicit TNetObjectPropertiesForm(QWidget *parent = nullptr);

    bool IsPathEditable_in = true;
    bool IsPathSelectable_in = true;
    quint8 DataType_in = 0;
    QString Connection_in;
    QString newConnection_out;

    void FormShow() override;
    void edPathChange();
    void edPathExit() override;
    void btnOKClick();
    void btnBrowseClick();
};
