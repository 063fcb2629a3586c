#include "support/ServiceLinkFixture.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/MessageBoxes.h"

LinkedService::LinkedService(qint64 bufferSize) : bufferSize_(bufferSize)
{
    savedShortAbbr_ = GV.ShortAbbr;
    savedTimings_ = SharedLinkTimingSettings();
    GV.ShortAbbr = QStringLiteral("QKSmt");
    SharedLinkTimings &t = SharedLinkTimingSettings();
    t.openPauseMs = 5;
    t.readTries = 10;
    t.readPauseMs = 5;
    // The handler captures this, so the destructor has to remove it before boxes_ goes away.
    SetMessageBoxHandler([this](const BoxRequest &r) {
        boxes_ << r.text;
        return BoxAnswer{BoxConsent(r)};
    });
}

LinkedService::~LinkedService()
{
    CloseSharedMemoryPointers();
    service_.reset();
    SetMessageBoxHandler(nullptr);
    SharedLinkTimingSettings() = savedTimings_;
    GV.ShortAbbr = savedShortAbbr_;
    GV.IsCriticalError = false;
}

void LinkedService::createAndOpen()
{
    service().create();
    EXPECT_TRUE(OpenSharedMemoryLink());
}

FakeService &LinkedService::service()
{
    if (!service_)
        service_ = std::make_unique<FakeService>(SharedMemorySuffix(), bufferSize_);
    return *service_;
}

void ServiceLinkFixture::SetUp()
{
    savedWorkPath_ = GV.WorkPath;
    savedTrace_ = GV.TraceLogFileName;
    GV.WorkPath = dir_.path() + QLatin1Char('/');
    GV.TraceLogFileName = dir_.file(QStringLiteral("trace.log"));
    link_ = std::make_unique<LinkedService>();
    if (openLink_)
        link_->createAndOpen();
}

void ServiceLinkFixture::TearDown()
{
    link_.reset();
    GV.WorkPath = savedWorkPath_;
    GV.TraceLogFileName = savedTrace_;
}

QString ServiceLinkFixture::traceText() const { return QString::fromUtf8(dir_.read(QStringLiteral("trace.log"))); }
