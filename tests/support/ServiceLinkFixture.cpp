#include "support/ServiceLinkFixture.h"

#include "foundation/GlobalVariables.h"
#include "foundation/MessageBoxes.h"

void ServiceLinkFixture::SetUp()
{
    savedWorkPath_ = GV.WorkPath;
    savedShortAbbr_ = GV.ShortAbbr;
    savedTrace_ = GV.TraceLogFileName;
    savedTimings_ = SharedLinkTimingSettings();
    GV.WorkPath = dir_.path() + QLatin1Char('/');
    GV.ShortAbbr = QStringLiteral("QKSmt");
    GV.TraceLogFileName = dir_.file(QStringLiteral("trace.log"));
    SharedLinkTimings &t = SharedLinkTimingSettings();
    t.openPauseMs = 5;
    t.readTries = 10;
    t.readPauseMs = 5;
    SetMessageBoxHandler([this](const BoxRequest &r) {
        boxes_ << r.text;
        return true;
    });
    if (openLink_) {
        service().create();
        ASSERT_TRUE(OpenSharedMemoryLink());
    }
}

void ServiceLinkFixture::TearDown()
{
    CloseSharedMemoryPointers();
    service_.reset();
    SetMessageBoxHandler(nullptr);
    SharedLinkTimingSettings() = savedTimings_;
    GV.WorkPath = savedWorkPath_;
    GV.ShortAbbr = savedShortAbbr_;
    GV.TraceLogFileName = savedTrace_;
    GV.IsCriticalError = false;
}

FakeService &ServiceLinkFixture::service()
{
    if (!service_)
        service_ = std::make_unique<FakeService>(SharedMemorySuffix(), bufferSize_);
    return *service_;
}

QString ServiceLinkFixture::traceText() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
