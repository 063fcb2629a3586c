#pragma once
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

// The first-start dialog: no catalogue exists yet. Import one of an earlier
// installation (OK when copied), skip to a new one (OK), or Cancel. Its
// texts are in the language of the user's locale, as the catalogue that
// holds the chosen language is not open yet.
class TOfferSelectSettingsFileForm : public QDialog {
    Q_OBJECT
public:
    explicit TOfferSelectSettingsFileForm(QWidget *parent = nullptr);

    // Chooses the file to import; empty when the choice was abandoned.
    // Tests replace the file dialog.
    using FileChooser = std::function<QString(QWidget *owner, const QString &title, const QString &filter)>;
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    QPushButton *btnSelectTid = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSkip = nullptr;
    QLabel *lblText = nullptr;

private:
    void selectTid();
    FileChooser chooser_;
};

// Shows the dialog modally; true when the start-up may go on. With
// VARNOK_MSGBOX_LOG set nothing modal is shown: the offer is asked as a
// three-way question through the message-box hook (its second answer
// skips, anything else cancels).
bool OfferSelectSettingsFile();
