#pragma once
#include "foundation/service/SharedBuffers.h"
#include "support/FakeService.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// The service stand-in for the working folder GV.WorkPath and this
// program's link to its buffers. Message boxes are recorded and the link's
// pauses shortened while it lives; the short tag is "QKSmt".
class LinkedService {
public:
    explicit LinkedService(qint64 bufferSize = FakeService::kDefaultSize);
    ~LinkedService();

    // Creates the five buffers and opens the link to them.
    void createAndOpen();
    // The stand-in (started on first use, with no buffers).
    FakeService &service();
    const QStringList &boxes() const { return boxes_; }
    void clearBoxes() { boxes_.clear(); }

private:
    qint64 bufferSize_;
    QStringList boxes_;
    std::unique_ptr<FakeService> service_;
    SharedLinkTimings savedTimings_;
    QString savedShortAbbr_;
};

// A working folder of its own with its trace.log, and a LinkedService;
// the link is opened unless openLink_ is cleared before SetUp.
class ServiceLinkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakeService &service() { return link_->service(); }
    QString traceText() const;

    TestDir dir_;
    bool openLink_ = true;
    std::unique_ptr<LinkedService> link_;

private:
    QString savedWorkPath_, savedTrace_;
};
