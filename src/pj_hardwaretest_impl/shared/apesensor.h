// The sensor message of the application-processor test server, which serves the ambient light, fingerprint and
// proximity sensors: its requests, and the layout of its reply.
#pragma once

#include "pj_server/helpers/xelmessageex.h"

namespace ApeSensor
{

enum Sensor : BYTE
{
    kAmbientLight = 0x03,
    kFingerprint = 0x04,
    kProximity = 0x05,
};

enum Operation : BYTE
{
    kCalibrate = 0,
    kWrite = 1,
};

// The type goes out as one byte; a type that does not fit it is refused, never sent as another.
struct Value
{
    LONG type;
    LONG value;
};

// The values are nested in a sub-block whose length is one byte.
constexpr std::size_t kMostValues = 30;

// The reply has its status, a count, and that many result sub-blocks. Each result is followed by its values.
constexpr BYTE kSensorResp = 0x6B;
constexpr std::size_t kResultCountOffset = 11;
constexpr std::size_t kFirstResultOffset = 12;

constexpr BYTE kReadResultSubBlock = 0x75;
constexpr BYTE kCalibrateResultSubBlock = 0x77;
constexpr BYTE kValueSubBlock = 0x79;

// Places within a result, and within a value. Both start with their id and their length.
constexpr std::size_t kResultStatusOffset = 2;
constexpr std::size_t kValueCountOffset = 3;
constexpr std::size_t kResultSize = 4;

constexpr std::size_t kValueStatusOffset = 2;
constexpr std::size_t kValueTypeOffset = 3;
constexpr std::size_t kValueOffset = 4;
constexpr BYTE kValueSize = 8;

// A request that is ready for its sub-blocks.
XelMessageEx Request(IDLogInterface* log);

XelMessageEx ReadRequest(IDLogInterface* log, Sensor sensor, BYTE dataSet);

// The caller refuses more than kMostValues with a code of its own; here they are an internal error.
XelMessageEx CalibrateRequest(IDLogInterface* log, Sensor sensor, Operation operation,
                              std::span<const Value> values = {});

// Appends a count and that many value sub-blocks. The Sensor server takes the same list under another sub-block id.
void AppendValues(XelMessageEx& request, BYTE subBlockId, std::span<const Value> values);

} // namespace ApeSensor
