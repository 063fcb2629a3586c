#pragma once
#include "foundation/SharedBuffers.h"
#include "support/FakeService.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A working folder of its own, the service stand-in with its five buffers
// and this program's link to them opened. Trace lines go to the folder's
// trace.log; message boxes are recorded; the link's pauses are shortened.
class ServiceLinkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-in for the buffers of this working folder (created on first use, with no buffers).
    FakeService &service();
    QString traceText() const;

    TestDir dir_;
    QStringList boxes_;
    qint64 bufferSize_ = FakeService::kDefaultSize;
    bool openLink_ = true; // set false in a SetUp override to open the link in the test

private:
    std::unique_ptr<FakeService> service_;
    SharedLinkTimings savedTimings_;
    QString savedWorkPath_, savedShortAbbr_, savedTrace_;
};
