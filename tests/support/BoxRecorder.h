#pragma once
// Records the message boxes shown while it lives and answers each one with
// the next of the given results (then with the last one again); a box with
// a check box gets it back ticked when tickCheckBox is set.
#include "foundation/diagnostics/MessageBoxes.h"

#include <QList>
#include <QString>

class BoxRecorder {
public:
    struct Box {
        BoxKind kind;
        QString text;
        QString caption;
        bool checkRequired = false; // the first button waits for a ticked check box
        QString checkCaption;       // empty: no check box
    };

    explicit BoxRecorder(QList<int> answers = {kBoxResultOk}) : answers_(std::move(answers))
    {
        SetMessageBoxHandler([this](const BoxRequest &r) {
            boxes << Box{r.kind, r.text, r.caption, r.checkRequired, r.checkCaption};
            const int answer = answers_.size() > 1 ? answers_.takeFirst() : answers_.value(0, kBoxResultOk);
            BoxAnswer a;
            a.result = answer;
            a.checkState = !r.checkCaption.isEmpty() && tickCheckBox;
            return a;
        });
    }
    ~BoxRecorder() { SetMessageBoxHandler(nullptr); }
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    // The texts of the boxes so far.
    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }

    QList<Box> boxes;
    bool tickCheckBox = false;

private:
    QList<int> answers_;
};
