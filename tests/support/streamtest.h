// The fixture for tests that use a stream by itself, without an object around it.
#pragma once

#include "idl/host/connection.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/isetsubsystemaccessimpl.h"
#include "tests/support/componenttest.h"

class RecordingLog : public IDLogInterface
{
public:
    void Log(LogLevel level, const CLogRecord& record) noexcept override
    {
        if (level == kLogErrors)
            errors.push_back(record);
    }

    std::vector<CLogRecord> errors;
};

class StreamTest : public ComponentTest
{
protected:
    CComPtr<IUnknown> Connection()
    {
        const auto connection =
            Fetch(GetSubsystem<IConnectionProvider>(host.Access()), &IConnectionProvider::GetConnection);
        return Fetch(connection.Query<IConnectionStreamSource>(), &IConnectionStreamSource::GetStreamConnection);
    }

    RecordingLog log;
    Rvt::Communication::CStream stream{Connection(), L"test", 1024, &log};
};
